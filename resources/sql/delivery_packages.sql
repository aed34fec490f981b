-- The register of offline client packages. Run on every open of a project file (and by
-- the culling delivery store on its own database); every statement is idempotent.
CREATE TABLE IF NOT EXISTS delivery_packages (
    code TEXT PRIMARY KEY,
    kind TEXT NOT NULL CHECK (kind IN ('album', 'selection')),
    format_version INTEGER NOT NULL,
    package_id TEXT NOT NULL,
    album_id TEXT,
    shoot_key TEXT,
    title TEXT NOT NULL DEFAULT '',
    created_at_iso TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS delivery_package_items (
    code TEXT NOT NULL,
    position INTEGER NOT NULL,
    item_id TEXT NOT NULL,
    fingerprint TEXT,
    photo_ids_json TEXT NOT NULL DEFAULT '[]',
    PRIMARY KEY (code, position)
);
