-- The offline selections of the culling delivery store: one row per section file of an
-- export, one per stored part of a client's reply. Run on every open; idempotent.
CREATE TABLE IF NOT EXISTS selection_sections (
    code TEXT PRIMARY KEY,
    set_id TEXT NOT NULL,
    section INTEGER NOT NULL,
    sections INTEGER NOT NULL,
    first_number INTEGER NOT NULL,
    last_number INTEGER NOT NULL,
    selection_limit INTEGER
);

CREATE TABLE IF NOT EXISTS selection_replies (
    code TEXT NOT NULL,
    part INTEGER NOT NULL,
    parts INTEGER NOT NULL,
    names_json TEXT NOT NULL DEFAULT '[]',
    note TEXT NOT NULL DEFAULT '',
    digest TEXT NOT NULL,
    received_at_ms INTEGER NOT NULL,
    PRIMARY KEY (code, part)
);
