#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string>

#include "core/install_dir.hpp"
#include "net/http_client.hpp"
#include "update/branding.hpp"
#include "update/download.hpp"
#include "update/update_status.hpp"
#include "vaelmoor/settings.hpp"

namespace vaelmoor {

// One per core, at most 16.
std::size_t default_file_check_workers();

// Where one run of the update worker looks; the defaults are the built-in
// settings and the running launcher's own folder.
struct UpdateWorkerSettings {
    // Update-server bases, without a trailing "/": the primary is tried
    // first for the news and the manifest, then the secondary.
    std::string primary_base{settings::update_primary};
    std::string secondary_base{settings::update_secondary};
    // The release key that signs manifests, 64 hexadecimal digits.
    std::string release_pubkey{settings::release_pubkey};
    std::function<std::expected<std::filesystem::path, std::string>()> install_dir = parent_dir;
    HttpTimeouts timeouts = update_http_timeouts;
    DownloadPacing pacing{};
    // Threads that hash installed files for the comparison and the
    // verification pass, one file open each (at most 16); with 1 the walk
    // hashes every file itself. Either way the results are taken in the
    // manifest's order, so everything reported is the same.
    std::size_t file_check_workers = default_file_check_workers();
    // Downloads at once, each on a connection of its own (at most 16); with
    // 1 the walk fetches every file itself. Either way what each download
    // tells is told in the walk's order, so everything reported is the same.
    std::size_t download_workers = 16;
    // Started once the files are recorded, outside development mode.
    std::function<void(const std::filesystem::path&)> start_branding = [](const std::filesystem::path& dir) {
        start_branding_migration(dir);
    };
};

// Brings the installation up to date once: news, the signed manifest, the
// comparison of every listed file by SHA-256, downloads, deleted files, a
// verification pass with one repair, stale "packed" files, "version.json",
// and the launcher's own replacement. Reports only through `status` (ending
// with `finished` set) and log lines; returns early when `status` is
// poisoned.
//
// A manifest path that is absolute, rooted, names a drive or holds ".." is
// never joined to the installation folder: such a file counts as failed,
// such a deleted path is logged and skipped.
void update_worker(const UpdateStatusHandle& status, const UpdateWorkerSettings& settings = {});

// Starts the update thread, which makes one run of `update_worker` with its
// own handle to `status` and its own copy of `settings`; nothing waits for it.
void run_update_thread(UpdateStatusHandle status, UpdateWorkerSettings settings = {});

}  // namespace vaelmoor
