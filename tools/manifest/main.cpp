// vaelmoor-manifest: the studio's side of signed updates.
//
//   vaelmoor-manifest keygen DIR
//   vaelmoor-manifest build FOLDER --version V [--build-time T] [--base-url U]
//   vaelmoor-manifest sign MANIFEST --key release.key
//   vaelmoor-manifest verify MANIFEST --pubkey HEX
//
// Results go to the standard output, errors to the standard error stream
// with exit code 1.

#include <algorithm>
#include <iostream>
#include <map>
#include <optional>
#include <span>

#include "release_manifest.hpp"
#include "release_signing.hpp"
#include "update/manifest.hpp"
#include "update/signature.hpp"

namespace {

using namespace vaelmoor;
namespace fs = std::filesystem;

constexpr std::string_view usage =
    "usage: vaelmoor-manifest keygen DIR\n"
    "       vaelmoor-manifest build FOLDER --version V [--build-time T] [--base-url U]\n"
    "       vaelmoor-manifest sign MANIFEST --key release.key\n"
    "       vaelmoor-manifest verify MANIFEST --pubkey HEX";

struct Arguments {
    std::string subject;                         // the one positional argument
    std::map<std::string, std::string> options;  // "--name" -> value
};

// Walks the arguments once: a word starting with "--" is an option and takes the next word as its
// value, anything else is the subject. Options and subject may come in either order, but exactly
// one subject is required. The allowed names come from the command's entry in main.
std::expected<Arguments, std::string> parse_arguments(std::span<char* const> args,
                                                      std::initializer_list<std::string_view> allowed) {
    Arguments parsed;
    bool have_subject = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg.starts_with("--")) {
            if (std::find(allowed.begin(), allowed.end(), arg) == allowed.end())
                return std::unexpected("unknown option " + std::string(arg));
            if (i + 1 == args.size()) return std::unexpected(std::string(arg) + " needs a value");
            // The value is taken as it stands, even one that starts with "--", and ++i keeps the
            // loop from seeing it again. emplace leaves an earlier value in place, so a repeated
            // option is an error rather than an override.
            if (!parsed.options.emplace(arg, args[++i]).second)
                return std::unexpected(std::string(arg) + " given twice");
        } else if (!have_subject) {
            parsed.subject = arg;
            have_subject = true;
        } else {
            return std::unexpected("unexpected argument " + std::string(arg));
        }
    }
    // A flag rather than a check for empty text, so an empty string given as the argument still
    // counts as the subject.
    if (!have_subject) return std::unexpected(std::string("missing argument"));
    return parsed;
}

std::optional<std::string> option(const Arguments& args, const std::string& name) {
    const auto it = args.options.find(name);
    if (it == args.options.end()) return std::nullopt;
    return it->second;
}

// The result is the public key in hex, which main prints. It is returned only after write_pair has
// reported success, so no key is shown for a pair that was not written.
std::expected<std::string, std::string> keygen(const Arguments& args) {
    auto key = ReleaseKey::generate();
    if (!key) return std::unexpected(key.error());
    if (auto written = key->write_pair(args.subject); !written) return std::unexpected(written.error());
    return key->public_key_hex();
}

std::expected<std::string, std::string> build(const Arguments& args) {
    const auto version = option(args, "--version");
    if (!version) return std::unexpected(std::string("build needs --version"));
    // Without --build-time the current time goes in, so two builds of the same folder can differ;
    // passing a time keeps the clock out of the result.
    auto manifest = build_release_manifest(
        args.subject, *version, option(args, "--build-time").value_or(utc_timestamp_now()), option(args, "--base-url"));
    if (!manifest) return std::unexpected(manifest.error());
    return write_manifest_pretty(*manifest);
}

std::expected<std::string, std::string> sign(const Arguments& args) {
    const auto key_file = option(args, "--key");
    if (!key_file) return std::unexpected(std::string("sign needs --key"));
    const auto text = read_whole_file(args.subject);
    if (!text) return std::unexpected(text.error());
    // A launcher would refuse it after the signature check anyway.
    if (const auto manifest = read_manifest(*text); !manifest)
        return std::unexpected("not a valid manifest: " + manifest.error());
    const auto key = ReleaseKey::load(*key_file);
    if (!key) return std::unexpected(key.error());
    // Signs the text as read from the file; the parsed manifest served only as a check and is
    // already gone.
    return sign_manifest(*text, *key);
}

// Still reachable at exit, so no leak checker counts it; volatile, or the
// optimiser drops the store to a pointer nothing reads.
const Manifest* volatile kept_until_exit = nullptr;

std::expected<std::string, std::string> verify(const Arguments& args) {
    const auto public_key = option(args, "--pubkey");
    if (!public_key) return std::unexpected(std::string("verify needs --pubkey"));
    const auto text = read_whole_file(args.subject);
    if (!text) return std::unexpected(text.error());
    auto manifest = verify_manifest_signature(*text, *public_key);
    if (!manifest) return std::unexpected(manifest.error());
    // The text must be made before the move below takes the manifest's contents.
    std::string pretty = write_manifest_pretty(*manifest);
    // The process ends right after: freeing the entries one by one would
    // take longer than writing them out.
    kept_until_exit = new Manifest(std::move(*manifest));
    return pretty;
}

}  // namespace

int main(int argc, char** argv) {
    using Command = std::expected<std::string, std::string> (*)(const Arguments&);
    struct Entry {
        std::string_view name;
        Command run;
        // Entry has to stay an aggregate: the array behind each list then lives as long as
        // commands. Passed through a constructor, it would be gone once the table was set up.
        std::initializer_list<std::string_view> options;
    };
    const Entry commands[] = {
        {"keygen", keygen, {}},
        {"build", build, {"--version", "--build-time", "--base-url"}},
        {"sign", sign, {"--key"}},
        {"verify", verify, {"--pubkey"}},
    };
    if (argc >= 2) {
        for (const auto& command : commands) {
            if (command.name != argv[1]) continue;
            // Skips the program and command names: "sign m.json --key k" hands over three words,
            // and a bare "sign" hands over none, which parse_arguments turns down.
            const auto args =
                parse_arguments(std::span<char* const>(argv + 2, static_cast<std::size_t>(argc - 2)), command.options);
            if (!args) {
                std::cerr << "vaelmoor-manifest " << command.name << ": " << args.error() << '\n' << usage << '\n';
                return 1;
            }
            const auto result = command.run(*args);
            if (!result) {
                std::cerr << result.error() << '\n';
                return 1;
            }
            std::cout << *result << '\n';
            // Writing to a full disk or a closed pipe may fail only at the flush, so the exit code
            // waits for it.
            return std::cout.flush() ? 0 : 1;
        }
    }
    // Reached with no command or with a name that matches no entry.
    std::cerr << usage << '\n';
    return 1;
}
