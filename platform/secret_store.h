#pragma once
// Where a remembered password may be kept: the desktop's secret store, never
// a settings file. Without a desktop store the built-in one answers "not
// available", and the caller then does not remember the password at all.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class SecretStore {
public:
    virtual ~SecretStore() = default;
    // Whether secrets can be kept now.
    virtual bool available() const = 0;
    // Keeps `secret` under (service, account), replacing an earlier one.
    virtual bool store(std::string_view service, std::string_view account, std::string_view secret) = 0;
    virtual std::optional<std::string> lookup(std::string_view service, std::string_view account) const = 0;
    virtual void remove(std::string_view service, std::string_view account) = 0;
};

// The store in use: the desktop's secret service when one answers, else a
// store that is not available.
SecretStore& secret_store();

// Replaces the store (tests); nullptr restores the built-in one.
void set_secret_store(std::unique_ptr<SecretStore> store);

} // namespace platform
