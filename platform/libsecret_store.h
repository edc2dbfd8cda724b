#pragma once
// The desktop's secret service, reached through libsecret, as a SecretStore.

#include <memory>

namespace platform {

class SecretStore;

// The desktop's secret store, or nullptr when no secret service answers: no
// session bus named in the environment, or no service on it within a few
// seconds. Each call asks the bus again.
std::unique_ptr<SecretStore> open_desktop_secret_store();

} // namespace platform
