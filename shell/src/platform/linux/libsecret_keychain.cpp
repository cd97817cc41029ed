#include "platform/linux/libsecret_keychain.h"

#include <fmt/format.h>
#include <libsecret/secret.h>

#include <memory>
#include <string>

namespace mirtolex_console::platform::linux_libsecret {

namespace {

// Items are matched by their attributes alone, as generic passwords are.
const SecretSchema kGenericPasswordSchema = {
    "org.freedesktop.Secret.Generic",
    SECRET_SCHEMA_DONT_MATCH_NAME,
    {
        {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
    },
    0,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
struct HashTableUnref {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
struct SecretValueUnref {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};

using ErrorPtr = std::unique_ptr<GError, GErrorFree>;
using AttributesPtr = std::unique_ptr<GHashTable, HashTableUnref>;
using ValuePtr = std::unique_ptr<SecretValue, SecretValueUnref>;
using ServicePtr = std::unique_ptr<SecretService, ObjectUnref>;

std::string error_text(const ErrorPtr& error) {
    return error && error->message ? error->message : "unknown Secret Service error";
}

KeychainError other_error(const ErrorPtr& error) {
    return {KeychainError::Kind::Other, error_text(error)};
}

class LibsecretKeychainItem final : public KeychainItem {
  public:
    LibsecretKeychainItem(ServicePtr service, std::string service_name, std::string account)
        : service_(std::move(service)),
          service_name_(std::move(service_name)),
          account_(std::move(account)) {}

    std::expected<std::string, KeychainError> password() override {
        GError* raw_error = nullptr;
        ValuePtr value(secret_service_lookup_sync(service_.get(), &kGenericPasswordSchema,
                                                  attributes().get(), nullptr, &raw_error));
        ErrorPtr error(raw_error);
        if (error) return std::unexpected(other_error(error));
        if (!value) return std::unexpected(KeychainError{KeychainError::Kind::NoEntry, "no entry"});
        gsize length = 0;
        const gchar* bytes = secret_value_get(value.get(), &length);
        std::string text(bytes, length);
        if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
            return std::unexpected(
                KeychainError{KeychainError::Kind::Other, "the stored password is not UTF-8 text"});
        }
        return text;
    }

    std::expected<void, KeychainError> set_password(std::string_view password) override {
        ValuePtr value(
            secret_value_new(password.data(), static_cast<gssize>(password.size()), "text/plain"));
        const std::string label = fmt::format("{} ({})", account_, service_name_);
        GError* raw_error = nullptr;
        const gboolean stored = secret_service_store_sync(
            service_.get(), &kGenericPasswordSchema, attributes().get(), SECRET_COLLECTION_DEFAULT,
            label.c_str(), value.get(), nullptr, &raw_error);
        ErrorPtr error(raw_error);
        if (!stored) return std::unexpected(other_error(error));
        return {};
    }

    std::expected<void, KeychainError> remove() override {
        GError* raw_error = nullptr;
        const gboolean removed = secret_service_clear_sync(service_.get(), &kGenericPasswordSchema,
                                                           attributes().get(), nullptr, &raw_error);
        ErrorPtr error(raw_error);
        if (error) return std::unexpected(other_error(error));
        if (!removed) {
            return std::unexpected(KeychainError{KeychainError::Kind::NoEntry, "no entry"});
        }
        return {};
    }

  private:
    AttributesPtr attributes() const {
        // The table borrows the strings, which outlive it.
        AttributesPtr table(g_hash_table_new(g_str_hash, g_str_equal));
        g_hash_table_insert(table.get(), const_cast<char*>("service"),
                            const_cast<char*>(service_name_.c_str()));
        g_hash_table_insert(table.get(), const_cast<char*>("account"),
                            const_cast<char*>(account_.c_str()));
        return table;
    }

    ServicePtr service_;
    std::string service_name_;
    std::string account_;
};

}  // namespace

std::expected<std::unique_ptr<KeychainItem>, std::string> LibsecretKeychain::open(
    std::string_view service, std::string_view account) {
    if (service.empty() || account.empty()) {
        return std::unexpected("the service and the account must not be empty");
    }
    GError* raw_error = nullptr;
    ServicePtr secret_service(
        secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &raw_error));
    ErrorPtr error(raw_error);
    if (!secret_service) return std::unexpected(error_text(error));
    return std::make_unique<LibsecretKeychainItem>(std::move(secret_service), std::string(service),
                                                   std::string(account));
}

}  // namespace mirtolex_console::platform::linux_libsecret

namespace mirtolex_console::platform {

std::unique_ptr<Keychain> make_system_keychain() {
    return std::make_unique<linux_libsecret::LibsecretKeychain>();
}

}  // namespace mirtolex_console::platform
