-- Players own their names by the SHA-256 of their key; runs are dealt to a player with a
-- clock; games are submitted to a run, queued, taken by a worker and then verified or refused.
CREATE TABLE players (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL UNIQUE,            -- NFC
  key_sha256 TEXT NOT NULL,             -- lower-case hex
  created_at INTEGER NOT NULL           -- seconds since 1970, UTC
);

-- One clock per UTC day for the daily runs, drawn once and kept.
CREATE TABLE daily_clocks (
  day TEXT PRIMARY KEY,                 -- YYYY-MM-DD
  clock INTEGER NOT NULL
);

CREATE TABLE runs (
  id TEXT PRIMARY KEY,                  -- 22 base64url characters
  kind TEXT NOT NULL CHECK (kind IN ('free', 'daily')),
  player_id INTEGER NOT NULL REFERENCES players (id),
  clock INTEGER NOT NULL,               -- the replay's time line
  day TEXT,                             -- daily runs: their UTC day
  dealt_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL
);

CREATE TABLE games (
  seq INTEGER PRIMARY KEY,              -- the queue's order
  id TEXT NOT NULL UNIQUE,
  run_id TEXT NOT NULL REFERENCES runs (id),
  game_no INTEGER NOT NULL,
  player_id INTEGER NOT NULL REFERENCES players (id),
  replay TEXT NOT NULL,
  status TEXT NOT NULL CHECK (status IN ('queued', 'taken', 'verified', 'refused')),
  reason TEXT,
  score INTEGER,                        -- verified games only
  round INTEGER,
  cpu_seconds REAL,
  takes INTEGER NOT NULL DEFAULT 0,     -- how often a worker took it (a restart takes it again)
  submitted_at INTEGER NOT NULL,
  finished_at INTEGER,
  UNIQUE (run_id, game_no)
);
CREATE INDEX games_waiting ON games (status, seq);
CREATE INDEX games_by_player ON games (player_id, status, score);
CREATE INDEX games_finished ON games (status, finished_at);
