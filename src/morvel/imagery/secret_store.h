// The render command's key store: the desktop's Secret Service (the login
// keyring, reached over the session's D-Bus through libsecret). One entry,
// found by the attributes application=morvel and purpose=render-api-key.
//
// Where no Secret Service answers (no session bus, a locked keyring that
// cannot prompt), load() says so in `problem` and save() returns why; the key
// is then kept nowhere, and the command tells the user.
#pragma once

#include <string>

#include "morvel/pure/render/render.h"

namespace morvel::imagery_tool {

inline constexpr const char* KEY_SCHEMA = "org.morvel.RenderKey";
inline constexpr const char* KEY_APPLICATION = "morvel";
inline constexpr const char* KEY_PURPOSE = "render-api-key";

class SecretServiceStore : public render::KeyStore {
public:
    render::StoredKey load() override;
    std::string save(const std::string& key) override;
};

// Installs the Secret Service store for the render client unless a store is
// installed already (tests and the driver install their own first).
void ensure_key_store();

}  // namespace morvel::imagery_tool
