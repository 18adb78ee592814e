/*
 * Keeps one key in the desktop's keyring through libsecret's synchronous calls. load() and save()
 * address the entry by the same schema and attribute pair, so what one stores the other finds.
 * Library errors come back to the caller as text made by take_message().
 */
#include "morvel/imagery/secret_store.h"

#include <libsecret/secret.h>

#include <memory>

namespace morvel::imagery_tool {

namespace {

const SecretSchema* schema() {
    // SECRET_SCHEMA_NONE: the entry is found by its attributes alone, so
    // other tools (secret-tool) see the same entry.
    static const SecretSchema s = {KEY_SCHEMA,
                                   SECRET_SCHEMA_NONE,
                                   {{"application", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                    {"purpose", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                    {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                   0,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr};
    return &s;
}

// Takes over `error` and frees it, so the message is copied out first and the caller must not use
// the pointer afterwards.
std::string take_message(GError* error) {
    std::string text = error && error->message ? error->message : "the Secret Service did not answer";
    if (error) g_error_free(error);
    return "no keyring answered (" + text + ")";
}

}  // namespace

render::StoredKey SecretServiceStore::load() {
    GError* error = nullptr;
    // The attributes are read as name and value pairs up to the closing nullptr, which must stay
    // last.
    gchar* found = secret_password_lookup_sync(schema(), nullptr, &error, "application", KEY_APPLICATION, "purpose",
                                               KEY_PURPOSE, nullptr);
    if (error) {
        if (found) secret_password_free(found);
        return {std::nullopt, take_message(error)};
    }
    // No error and no entry gives an empty record, which tells a key never saved apart from a
    // keyring that failed.
    if (!found) return {};
    std::string key(found);
    secret_password_free(found);  // wipes the library's copy
    return {std::move(key), {}};
}

std::string SecretServiceStore::save(const std::string& key) {
    GError* error = nullptr;
    const gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, "Morvel render service key",
                                                   key.c_str(), nullptr, &error, "application", KEY_APPLICATION,
                                                   "purpose", KEY_PURPOSE, nullptr);
    // Tested before `ok`, as a set error has to be freed and says more than a bare false.
    if (error) return take_message(error);
    if (!ok) return "the keyring refused the key";
    return {};
}

void ensure_key_store() {
    if (!render::key_store()) render::set_key_store(std::make_shared<SecretServiceStore>());
}

}  // namespace morvel::imagery_tool
