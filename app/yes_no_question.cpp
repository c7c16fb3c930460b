#include "app/screens.h"

namespace szamolas {

bool waitYesNo(Console& console) {
    for (;;) {
        const std::string key = console.waitKey();
        if (key == "i") return true;
        if (key == "n") return false;
    }
}

}  // namespace szamolas
