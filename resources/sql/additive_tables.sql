-- Tables added after the base schema. Run on every open, outside any transaction; every
-- statement is idempotent.
CREATE TABLE IF NOT EXISTS preflight_acknowledgments (
    project_uuid TEXT NOT NULL,
    spread_id TEXT NOT NULL,
    element_id TEXT NOT NULL,
    issue_code TEXT NOT NULL,
    acknowledged_at_iso TEXT NOT NULL,
    acknowledged_by TEXT NOT NULL,
    PRIMARY KEY (project_uuid, spread_id, element_id, issue_code)
);

CREATE INDEX IF NOT EXISTS idx_preflight_ack_spread ON preflight_acknowledgments(project_uuid, spread_id);

-- Culling marks have no foreign key to photo_assets: rewriting an asset row must never
-- drop a photo's marks.
CREATE TABLE IF NOT EXISTS photo_culling (
    photo_id TEXT PRIMARY KEY,
    rating INTEGER NOT NULL DEFAULT 0 CHECK (rating BETWEEN 0 AND 5),
    color_label TEXT,
    flag TEXT NOT NULL DEFAULT 'none',
    rating_source TEXT NOT NULL DEFAULT 'user',
    label_source TEXT NOT NULL DEFAULT 'user',
    updated_at_iso TEXT NOT NULL
);

-- Client notes outlive a deleted spread or frame, so they carry no foreign keys.
CREATE TABLE IF NOT EXISTS client_notes (
    id TEXT PRIMARY KEY,
    spread_id TEXT NOT NULL,
    element_id TEXT,
    kind TEXT NOT NULL CHECK (kind IN ('note', 'approved', 'changes')),
    body TEXT NOT NULL DEFAULT '',
    photo_index INTEGER,
    package_id TEXT NOT NULL DEFAULT '',
    created_at_iso TEXT NOT NULL DEFAULT '',
    resolved INTEGER NOT NULL DEFAULT 0
);

CREATE INDEX IF NOT EXISTS idx_client_notes_spread ON client_notes(spread_id);

-- A photo sync replaces the row stored at a path once per row it writes; without this
-- index each of those lookups scans the whole library.
CREATE INDEX IF NOT EXISTS idx_photo_absolute_path ON photo_assets(absolute_path);
