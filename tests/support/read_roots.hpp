#pragma once

// Granted-folder state for tests: the application's folders and a home folder inside a
// scratch folder, so a test's grants never touch the real ones. Header only; a test that
// includes it links corvane_project_engine.

#include "project_engine/read_roots.hpp"
#include "support/scratch_dir.hpp"

namespace folio_harbor::test_support {

inline project_engine::read_roots::AccessFolders scratch_access_folders(const ScratchDir& dir) {
    project_engine::read_roots::AccessFolders folders;
    folders.data = dir.folder("app/data");
    folders.caches = dir.folder("app/caches");
    folders.config = dir.folder("app/config");
    folders.home = dir.folder("home");
    return folders;
}

inline project_engine::read_roots::ReadRootStore scratch_read_root_store(const ScratchDir& dir) {
    return project_engine::read_roots::ReadRootStore(dir.path("app/data/read-roots"), scratch_access_folders(dir));
}

}  // namespace folio_harbor::test_support
