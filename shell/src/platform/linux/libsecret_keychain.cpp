/*
 * Reads, stores and deletes one password per service and account pair through libsecret's
 * asynchronous calls. LibsecretKeychain::open makes a SecretService on the KeychainThread and
 * hands it to an item, whose methods submit their work to that same thread. Each submitted lambda
 * starts a libsecret call with run_finish as its callback; the Finish passed along collects the
 * result and settles the call through `done`. The keychain and its items share one thread object,
 * so closing the keychain also closes the thread under items that are still held.
 */
#include "platform/linux/libsecret_keychain.h"

#include <fmt/format.h>
#include <libsecret/secret.h>

#include <memory>
#include <string>

#include "platform/linux/keychain_thread.h"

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

// The deleters need no null check, because unique_ptr does not run its deleter on a null pointer.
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
using ServicePtr = std::shared_ptr<SecretService>;

template <typename T>
using Done = KeychainThread::Done<T>;

// Accepts an empty pointer or an error without a message, so callers can report a failure that
// came with no details.
std::string error_text(const ErrorPtr& error) {
    return error && error->message ? error->message : "unknown Secret Service error";
}

// Every result here has the kind Other. NoEntry is kept for a search or removal that worked and
// matched nothing, so a caller can tell an absent password from an unreachable one.
KeychainError other_error(const ErrorPtr& error) {
    if (error && g_error_matches(error.get(), SECRET_ERROR, SECRET_ERROR_IS_LOCKED)) {
        return {KeychainError::Kind::Other,
                "the keychain is locked and its unlock prompt was not accepted"};
    }
    // GIO reports a triggered cancellable with this code too, so a call cancelled through its
    // `cancellable` ends here as well.
    if (error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        return {KeychainError::Kind::Other, "the keychain prompt was dismissed"};
    }
    return {KeychainError::Kind::Other, error_text(error)};
}

KeychainError no_entry() { return {KeychainError::Kind::NoEntry, "no entry"}; }

// libsecret's completion as a function object, deleted once it has run.
using Finish = std::function<void(GAsyncResult*)>;

// Takes ownership before running the function, so it is freed however the call ends. `result` is
// borrowed, and a Finish has to collect from it before returning.
void run_finish(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Finish> finish(static_cast<Finish*>(data));
    (*finish)(result);
}

// The returned pointer is owned by nobody until run_finish takes it back, so it may only be passed
// as user data beside run_finish, and for one completion.
gpointer finish_data(Finish finish) { return new Finish(std::move(finish)); }

// Takes over the caller's reference without adding one. A shared_ptr runs its deleter even on a
// null pointer, so `service` must not be null.
ServicePtr hold(SecretService* service) {
    return ServicePtr(service, [](SecretService* held) { g_object_unref(held); });
}

// Holds the names that identify an entry but never the password, so each password() call asks the
// service for the current value.
class LibsecretKeychainItem final : public KeychainItem {
  public:
    LibsecretKeychainItem(std::shared_ptr<KeychainThread> thread, ServicePtr service,
                          std::string service_name, std::string account)
        : thread_(std::move(thread)),
          service_(std::move(service)),
          service_name_(std::move(service_name)),
          account_(std::move(account)) {}

    std::expected<std::string, KeychainError> password() override {
        // The lambda captures shared pointers and not `this`, since it may still be running after
        // the item is gone.
        return thread_->call<std::string>([service = service_, attributes = attributes()](
                                              GCancellable* cancellable, Done<std::string> done) {
            // Unlocking asks the user when the collection is locked; a refused unlock leaves the
            // item locked, which is told apart from an item that is not there.
            const auto flags =
                static_cast<SecretSearchFlags>(SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS);
            // Without SECRET_SEARCH_ALL libsecret returns one match at most, which is why
            // first_password looks only at the head of the list.
            secret_service_search(
                service.get(), &kGenericPasswordSchema, attributes.get(), flags, cancellable,
                run_finish, finish_data([service, done](GAsyncResult* result) {
                    GError* raw_error = nullptr;
                    GList* items = secret_service_search_finish(service.get(), result, &raw_error);
                    ErrorPtr error(raw_error);
                    // first_password copies the text out of the item, so the list may be released
                    // afterwards. An empty list is a null pointer, which g_list_free_full accepts.
                    done(first_password(items, error));
                    g_list_free_full(items, g_object_unref);
                }));
        });
    }

    // The label is what a keyring manager displays: account "anna" and service "mail" give "anna
    // (mail)". It plays no part in finding the item. The password is copied into the lambda
    // because the caller's view may be gone before a timed-out call ends.
    std::expected<void, KeychainError> set_password(std::string_view password) override {
        const std::string label = fmt::format("{} ({})", account_, service_name_);
        return thread_->call<void>([service = service_, attributes = attributes(), label,
                                    secret = std::string(password)](GCancellable* cancellable,
                                                                    Done<void> done) {
            ValuePtr value(
                secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
            secret_service_store(service.get(), &kGenericPasswordSchema, attributes.get(),
                                 SECRET_COLLECTION_DEFAULT, label.c_str(), value.get(), cancellable,
                                 run_finish, finish_data([service, done](GAsyncResult* result) {
                                     GError* raw_error = nullptr;
                                     const gboolean stored = secret_service_store_finish(
                                         service.get(), result, &raw_error);
                                     ErrorPtr error(raw_error);
                                     // The return value decides, not the error pointer;
                                     // other_error copes with a failure that set no error.
                                     if (!stored) return done(std::unexpected(other_error(error)));
                                     done({});
                                 }));
        });
    }

    std::expected<void, KeychainError> remove() override {
        return thread_->call<void>([service = service_, attributes = attributes()](
                                       GCancellable* cancellable, Done<void> done) {
            secret_service_clear(
                service.get(), &kGenericPasswordSchema, attributes.get(), cancellable, run_finish,
                finish_data([service, done](GAsyncResult* result) {
                    GError* raw_error = nullptr;
                    const gboolean removed =
                        secret_service_clear_finish(service.get(), result, &raw_error);
                    ErrorPtr error(raw_error);
                    // The error has to be looked at first. secret_service_clear_finish returns
                    // FALSE both on failure and when nothing matched, so the opposite order would
                    // report a failed call as a missing entry.
                    if (error) return done(std::unexpected(other_error(error)));
                    if (!removed) return done(std::unexpected(no_entry()));
                    done({});
                }));
        });
    }

  private:
    // Turns a finished search into one result, and the order of the checks matters: a failed
    // search also has no items, so testing the list first would turn every failure into NoEntry.
    static std::expected<std::string, KeychainError> first_password(GList* items,
                                                                    const ErrorPtr& error) {
        if (error) return std::unexpected(other_error(error));
        if (items == nullptr) return std::unexpected(no_entry());
        auto* item = static_cast<SecretItem*>(items->data);
        // Must precede reading the secret: a locked item has none loaded and would otherwise be
        // reported as having given no password.
        if (secret_item_get_locked(item)) {
            return std::unexpected(
                KeychainError{KeychainError::Kind::Other,
                              "the keychain is locked and its unlock prompt was not accepted"});
        }
        // secret_item_get_secret returns a reference of our own, or null when no secret was
        // loaded; ValuePtr releases it on each return below.
        ValuePtr value(secret_item_get_secret(item));
        if (!value) {
            return std::unexpected(
                KeychainError{KeychainError::Kind::Other, "the keychain gave no password"});
        }
        gsize length = 0;
        const gchar* bytes = secret_value_get(value.get(), &length);
        // Built from the reported length, so the text does not depend on where a terminating zero
        // stands.
        std::string text(bytes, length);
        // Given an explicit length, g_utf8_validate also rejects a zero byte inside the text.
        if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
            return std::unexpected(
                KeychainError{KeychainError::Kind::Other, "the stored password is not UTF-8 text"});
        }
        return text;
    }

    // Shared with the calls, which may outlive this item when they time out.
    std::shared_ptr<GHashTable> attributes() const {
        // The table frees its keys and values with g_free, so both must be heap copies; inserting
        // the literal "service" directly would free static memory. The keys have to match the
        // attribute names in kGenericPasswordSchema.
        GHashTable* table = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
        g_hash_table_insert(table, g_strdup("service"), g_strdup(service_name_.c_str()));
        g_hash_table_insert(table, g_strdup("account"), g_strdup(account_.c_str()));
        return std::shared_ptr<GHashTable>(table, HashTableUnref{});
    }

    std::shared_ptr<KeychainThread> thread_;
    ServicePtr service_;
    std::string service_name_;
    std::string account_;
};

}  // namespace

LibsecretKeychain::LibsecretKeychain(std::chrono::milliseconds deadline)
    : thread_(std::make_shared<KeychainThread>(deadline)) {}

// Closes the thread explicitly, because items may still share it and dropping this reference alone
// would not end it. After an earlier close() this is a second call, which KeychainThread::close
// has to accept.
LibsecretKeychain::~LibsecretKeychain() { thread_->close(); }

void LibsecretKeychain::close() { thread_->close(); }

// Connects to the service but does not look for the entry: a missing password shows up only when
// the item is used.
std::expected<std::unique_ptr<KeychainItem>, std::string> LibsecretKeychain::open(
    std::string_view service, std::string_view account) {
    if (service.empty() || account.empty()) {
        return std::unexpected("the service and the account must not be empty");
    }
    // A service of this keychain's own, made on its thread, so its calls finish there.
    auto secret_service =
        thread_->call<ServicePtr>([](GCancellable* cancellable, Done<ServicePtr> done) {
            // SECRET_SERVICE_OPEN_SESSION sets up the session for transferring secrets now, so a
            // failure there is reported by open and not by the first item call.
            secret_service_open(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION,
                                cancellable, run_finish, finish_data([done](GAsyncResult* result) {
                                    GError* raw_error = nullptr;
                                    SecretService* opened =
                                        secret_service_open_finish(result, &raw_error);
                                    ErrorPtr error(raw_error);
                                    // hold must not be given null, so a failed open leaves here.
                                    if (opened == nullptr)
                                        return done(std::unexpected(other_error(error)));
                                    done(hold(opened));
                                }));
        });
    // Only the message is passed on; the error's kind is lost at this point.
    if (!secret_service) return std::unexpected(secret_service.error().message);
    return std::make_unique<LibsecretKeychainItem>(thread_, std::move(*secret_service),
                                                   std::string(service), std::string(account));
}

}  // namespace mirtolex_console::platform::linux_libsecret

namespace mirtolex_console::platform {

// Uses default_deadline, so each call waits 30 seconds at most.
std::unique_ptr<Keychain> make_system_keychain() {
    return std::make_unique<linux_libsecret::LibsecretKeychain>();
}

}  // namespace mirtolex_console::platform
