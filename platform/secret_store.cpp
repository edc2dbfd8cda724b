#include "platform/secret_store.h"

#include <utility>

namespace platform {
namespace {

// No desktop store is linked into this build: nothing is kept.
class NoSecretStore final : public SecretStore {
public:
    bool available() const override { return false; }
    bool store(std::string_view, std::string_view, std::string_view) override { return false; }
    std::optional<std::string> lookup(std::string_view, std::string_view) const override {
        return std::nullopt;
    }
    void remove(std::string_view, std::string_view) override {}
};

std::unique_ptr<SecretStore>& current() {
    static std::unique_ptr<SecretStore> store = std::make_unique<NoSecretStore>();
    return store;
}

} // namespace

SecretStore& secret_store() {
    return *current();
}

void set_secret_store(std::unique_ptr<SecretStore> store) {
    current() = store ? std::move(store) : std::make_unique<NoSecretStore>();
}

} // namespace platform
