-- Both engines. A taken game is leased to one worker until a time: a worker that stops
-- renewing it (killed, cut off, stopped) loses it, and any worker takes it again. The rate
-- limits' buckets live here too, so that every server on one database counts alike.
ALTER TABLE games ADD COLUMN worker TEXT;            -- who holds the lease
ALTER TABLE games ADD COLUMN leased_until BIGINT;    -- seconds since 1970, UTC
CREATE INDEX games_leases ON games (status, leased_until);

CREATE TABLE rate_buckets (
  who TEXT PRIMARY KEY,                 -- 'address/...' or 'key/...'
  tokens DOUBLE PRECISION NOT NULL,     -- what is left after the last request
  seen_at DOUBLE PRECISION NOT NULL,    -- seconds since 1970, UTC
  granted BOOLEAN NOT NULL              -- whether the last request went ahead
);
CREATE INDEX rate_buckets_seen ON rate_buckets (seen_at);
