-- The table a recovery slot adds to an ordinary project database: the saved project the
-- slot's album belongs to. Idempotent.
CREATE TABLE IF NOT EXISTS recovery_context (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    project_path TEXT,
    project_name TEXT,
    project_save_generation INTEGER
);
