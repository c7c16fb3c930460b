/*
 * Looks up an error's text through a locale object built for the one call, and falls back on
 * strerror when that object cannot be made.
 */
#include "record/system_message.h"

#include <locale.h>
#include <string.h>

#include <cstring>

namespace szamolas {

namespace {

// The user's messages, in UTF-8; owned for one call.
class MessagesLocale {
public:
    MessagesLocale() {
        locale_ = newlocale(LC_MESSAGES_MASK, "", static_cast<locale_t>(nullptr));
        if (locale_ == static_cast<locale_t>(nullptr)) return;
        // Replaces only the character type category and keeps the messages. On success the old
        // handle belongs to the new locale and must not be used again; on failure it is still ours
        // to free.
        const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_);
        if (utf8 == static_cast<locale_t>(nullptr)) {
            freelocale(locale_);
            locale_ = static_cast<locale_t>(nullptr);
            return;
        }
        locale_ = utf8;
    }
    ~MessagesLocale() {
        if (locale_ != static_cast<locale_t>(nullptr)) freelocale(locale_);
    }
    MessagesLocale(const MessagesLocale&) = delete;
    MessagesLocale& operator=(const MessagesLocale&) = delete;

    bool usable() const { return locale_ != static_cast<locale_t>(nullptr); }
    locale_t get() const { return locale_; }

private:
    locale_t locale_;
};

}  // namespace

std::string systemMessage(int error) {
    const MessagesLocale messages;
    if (!messages.usable()) return std::strerror(error);
    // The text is copied into the returned string before `messages` frees its locale.
    return strerror_l(error, messages.get());
}

}  // namespace szamolas
