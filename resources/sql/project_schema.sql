-- The schema of a new project file (version 2). Run once, inside one transaction, on a
-- database whose user_version is 0; the migrations raise it to the current version.
PRAGMA application_id = 0x414C424D;
PRAGMA user_version = 2;

CREATE TABLE project_meta (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    project_uuid TEXT NOT NULL,
    schema_version INTEGER NOT NULL DEFAULT 2,
    app_version TEXT NOT NULL,
    created_at_iso TEXT NOT NULL,
    updated_at_iso TEXT NOT NULL,
    album_spec_json TEXT NOT NULL,
    cover_json TEXT,
    lab_profile_id TEXT,
    style_kit_id TEXT,
    chapters_json TEXT,
    album_info_json TEXT
);

CREATE TABLE source_folders (
    id TEXT PRIMARY KEY,
    absolute_path TEXT NOT NULL,
    security_bookmark_b64 TEXT,
    added_at_iso TEXT NOT NULL
);

CREATE TABLE photo_assets (
    id TEXT PRIMARY KEY,
    source_folder_id TEXT NOT NULL REFERENCES source_folders(id) ON DELETE CASCADE,
    absolute_path TEXT NOT NULL,
    relative_path TEXT,
    file_name TEXT NOT NULL,
    file_extension TEXT NOT NULL,
    file_size_bytes INTEGER NOT NULL,
    modified_at_unix INTEGER NOT NULL,
    fast_fingerprint TEXT NOT NULL,
    width_px INTEGER NOT NULL,
    height_px INTEGER NOT NULL,
    exif_orientation INTEGER NOT NULL DEFAULT 1,
    aspect_ratio REAL NOT NULL,
    orientation_class TEXT NOT NULL,
    captured_at_iso TEXT,
    color_space_name TEXT,
    is_missing INTEGER NOT NULL DEFAULT 0
);

CREATE INDEX idx_photo_fingerprint ON photo_assets(fast_fingerprint);
CREATE INDEX idx_photo_captured ON photo_assets(captured_at_iso);

CREATE TABLE spreads (
    id TEXT PRIMARY KEY,
    spread_index INTEGER NOT NULL,
    background_color TEXT NOT NULL,
    applied_template_id TEXT,
    layout_seed INTEGER NOT NULL DEFAULT 0,
    is_locked INTEGER NOT NULL DEFAULT 0
);

CREATE INDEX idx_spreads_index ON spreads(spread_index);

CREATE TABLE spread_elements (
    id TEXT PRIMARY KEY,
    spread_id TEXT REFERENCES spreads(id) ON DELETE CASCADE,
    cover_id TEXT REFERENCES project_meta(id) ON DELETE CASCADE,
    kind TEXT NOT NULL CHECK (kind IN ('image','text','shape')),
    x_mm REAL NOT NULL,
    y_mm REAL NOT NULL,
    width_mm REAL NOT NULL,
    height_mm REAL NOT NULL,
    rotation_deg REAL NOT NULL DEFAULT 0,
    z_index INTEGER NOT NULL DEFAULT 0,
    locked INTEGER NOT NULL DEFAULT 0,
    opacity REAL NOT NULL DEFAULT 1.0,
    payload_json TEXT NOT NULL,
    CHECK (spread_id IS NOT NULL OR cover_id IS NOT NULL)
);

CREATE INDEX idx_elements_spread ON spread_elements(spread_id);
CREATE INDEX idx_elements_cover ON spread_elements(cover_id);

CREATE TABLE project_snapshots (
    id TEXT PRIMARY KEY,
    project_uuid TEXT NOT NULL,
    label TEXT NOT NULL,
    created_at_iso TEXT NOT NULL,
    album_json TEXT NOT NULL
);

CREATE TABLE photo_analysis (
    fast_fingerprint TEXT PRIMARY KEY,
    analysis_version INTEGER NOT NULL,
    payload_json TEXT NOT NULL,
    computed_at_iso TEXT NOT NULL
);

CREATE TABLE command_journal (
    seq INTEGER PRIMARY KEY AUTOINCREMENT,
    timestamp_iso TEXT NOT NULL,
    command_type TEXT NOT NULL,
    forward_payload_json TEXT NOT NULL,
    inverse_payload_json TEXT NOT NULL,
    is_undone INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE preflight_acknowledgments (
    project_uuid TEXT NOT NULL,
    spread_id TEXT NOT NULL,
    element_id TEXT NOT NULL,
    issue_code TEXT NOT NULL,
    acknowledged_at_iso TEXT NOT NULL,
    acknowledged_by TEXT NOT NULL,
    PRIMARY KEY (project_uuid, spread_id, element_id, issue_code)
);

CREATE INDEX idx_preflight_ack_spread ON preflight_acknowledgments(project_uuid, spread_id);
