// What a part of the program takes over, owned in the order of its Stage
// enumeration and given back in reverse, also when a later stage fails to
// be taken. The order is the enumeration's: taking a stage that does not
// come after the last one taken is a fault in the program, so that the
// order cannot drift from what the enumeration documents.
#pragma once

#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace szamolas {

template <typename Stage>
class Handback {
public:
    Handback() = default;
    ~Handback() {
        while (!taken_.empty()) taken_.pop_back();
    }
    Handback(const Handback&) = delete;
    Handback& operator=(const Handback&) = delete;

    // Takes `stage` over by making a T of the arguments; throws
    // std::logic_error, with nothing taken, when it is out of order.
    template <typename T, typename... Args>
    T& take(Stage stage, Args&&... args) {
        if (!taken_.empty() && !(taken_.back().stage < stage)) {
            throw std::logic_error("taken over out of order");
        }
        auto owner = std::make_unique<Owner<T>>(std::forward<Args>(args)...);
        T& value = owner->value;
        taken_.push_back({stage, std::move(owner)});
        return value;
    }

    // The stages held, in the order they will be given back.
    std::vector<Stage> givenBackOrder() const {
        std::vector<Stage> order;
        for (auto at = taken_.rbegin(); at != taken_.rend(); ++at) order.push_back(at->stage);
        return order;
    }

private:
    struct AnyOwner {
        virtual ~AnyOwner() = default;
    };
    template <typename T>
    struct Owner final : AnyOwner {
        template <typename... Args>
        explicit Owner(Args&&... args) : value(std::forward<Args>(args)...) {}
        T value;
    };
    struct Taken {
        Stage stage;
        std::unique_ptr<AnyOwner> owner;
    };
    std::vector<Taken> taken_;
};

}  // namespace szamolas
