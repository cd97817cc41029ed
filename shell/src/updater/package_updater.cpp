/*
 * Carries an update from the endpoint to the install layout in three steps: `check` fetches the
 * manifest, `download` fetches and verifies the package it names, and `install` hands the verified
 * file to the layout. Each step passes its result to the next by value or reference, and the
 * updater itself keeps no record of which update is under way. Failures come back as error texts.
 */
#include "updater/package_updater.h"

#include "updater/semver.h"

namespace mirtolex_console::updater {

std::expected<std::unique_ptr<UpdatePlugin>, std::string> PackageUpdater::make(
    const Settings& settings, std::expected<UpdateTransport, std::string> transport,
    const std::expected<InstallLayout, std::string>& layout, StopFlag stop) {
    // The key is tested first, then the layout, then the transport, so with several problems the
    // key's error is the one reported.
    auto key = PublicKey::from_configured(settings.public_key);
    if (!key) return std::unexpected(key.error());
    if (!layout) return std::unexpected(layout.error());
    if (!transport) return std::unexpected(transport.error());
    return std::unique_ptr<UpdatePlugin>(
        new PackageUpdater(settings.endpoint, settings.running_version, *key,
                           transport->stopped_by(std::move(stop)), *layout));
}

std::expected<std::optional<Manifest>, std::string> PackageUpdater::check() {
    auto body = transport_.fetch(endpoint_, Manifest::kMaxBytes);
    if (!body) return std::unexpected(body.error());
    auto manifest = Manifest::parse(*body);
    if (!manifest) return std::unexpected(manifest.error());
    // An empty optional means "nothing newer" and is a success, unlike the errors above.
    if (!is_newer_version(manifest->version, running_version_)) return std::nullopt;
    return std::optional<Manifest>(std::move(*manifest));
}

std::expected<VerifiedPackage, std::string> PackageUpdater::download(const Manifest& update) {
    auto signature = Signature::parse(update.signature);
    if (!signature) return std::unexpected(signature.error());
    // The signature must fit the key and the manifest's version before a temporary file is made or
    // the package is requested.
    if (auto envelope = check_envelope(key_, *signature, update.version); !envelope)
        return std::unexpected(envelope.error());
    auto file = layout_.temporary_file();
    if (!file) return std::unexpected(file.error());
    // The prehashed form is checked as the bytes arrive; the legacy one reads the file after.
    PackageVerifier verifier(key_, *signature);
    // Stays empty for the legacy form, whose signature covers the file itself. The lambda holds
    // `verifier` by reference, which lives until this function returns.
    std::function<void(std::span<const std::uint8_t>)> hash;
    if (verifier.streams()) hash = [&verifier](auto bytes) { verifier.update(bytes); };
    if (auto fetched = transport_.download(update.url, file->fd(), hash); !fetched)
        return std::unexpected(fetched.error());
    auto verified = verifier.streams()
                        ? verifier.finish()
                        : verify_file(key_, *signature, update.version, file->path());
    if (!verified) return std::unexpected(verified.error());
    // The file is moved into a VerifiedPackage only here, after its signature has been checked in
    // either form.
    return VerifiedPackage{update.version, std::move(*file)};
}

std::expected<void, std::string> PackageUpdater::install(VerifiedPackage package) {
    return layout_.install(std::move(package.file), package.version);
}

}  // namespace mirtolex_console::updater
