#include "platform/secret_store.h"

#include "platform/libsecret_store.h"

#include <utility>

namespace platform {
namespace {

// No desktop store answers: nothing is kept.
class NoSecretStore final : public SecretStore {
public:
    bool available() const override { return false; }
    bool store(std::string_view, std::string_view, std::string_view) override { return false; }
    std::optional<std::string> lookup(std::string_view, std::string_view) const override {
        return std::nullopt;
    }
    void remove(std::string_view, std::string_view) override {}
};

// The desktop's store when its service answers, else none. Once the desktop
// has not answered, it is not asked again in this run: each probe may wait
// on the bus.
std::unique_ptr<SecretStore> built_in_store() {
    static bool desktop_may_answer = true;
    if (desktop_may_answer) {
        if (auto desktop = open_desktop_secret_store()) {
            return desktop;
        }
        desktop_may_answer = false;
    }
    return std::make_unique<NoSecretStore>();
}

std::unique_ptr<SecretStore>& current() {
    static std::unique_ptr<SecretStore> store = built_in_store();
    return store;
}

} // namespace

SecretStore& secret_store() {
    return *current();
}

void set_secret_store(std::unique_ptr<SecretStore> store) {
    current() = store ? std::move(store) : built_in_store();
}

} // namespace platform
