-- Each player's best on each board ('all', and 'daily/YYYY-MM-DD' for a day's daily runs),
-- kept as games are verified, so that a table page and a game's rank read an index instead of
-- ranking every verified game.
CREATE TABLE bests (
  board TEXT NOT NULL,
  player_id INTEGER NOT NULL REFERENCES players (id),
  game_seq INTEGER NOT NULL REFERENCES games (seq),
  score INTEGER NOT NULL,
  PRIMARY KEY (board, player_id)
);
-- Covers a page's skipped rows, so that an offset walks the index alone.
CREATE INDEX bests_ranked ON bests (board, score DESC, game_seq, player_id);

-- Of equal scores, a player's earliest game stays the best.
INSERT INTO bests (board, player_id, game_seq, score)
  SELECT 'all', player_id, seq, score FROM (
    SELECT player_id, seq, score,
           ROW_NUMBER() OVER (PARTITION BY player_id ORDER BY score DESC, seq) AS nth
    FROM games WHERE status = 'verified')
  WHERE nth = 1;
INSERT INTO bests (board, player_id, game_seq, score)
  SELECT 'daily/' || day, player_id, seq, score FROM (
    SELECT r.day, g.player_id, g.seq, g.score,
           ROW_NUMBER() OVER (PARTITION BY r.day, g.player_id ORDER BY g.score DESC, g.seq) AS nth
    FROM games g JOIN runs r ON r.id = g.run_id
    WHERE g.status = 'verified' AND r.kind = 'daily')
  WHERE nth = 1;

-- The latest table: newest verdict first, ties by the queue's order.
DROP INDEX games_finished;
CREATE INDEX games_latest ON games (status, finished_at, seq);
