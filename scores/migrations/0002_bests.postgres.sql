-- PostgreSQL's form of 0002_bests.sql (its subqueries in FROM are named).
CREATE TABLE bests (
  board TEXT NOT NULL,
  player_id BIGINT NOT NULL REFERENCES players (id),
  game_seq BIGINT NOT NULL REFERENCES games (seq),
  score BIGINT NOT NULL,
  PRIMARY KEY (board, player_id)
);
CREATE INDEX bests_ranked ON bests (board, score DESC, game_seq, player_id);

INSERT INTO bests (board, player_id, game_seq, score)
  SELECT 'all', player_id, seq, score FROM (
    SELECT player_id, seq, score,
           ROW_NUMBER() OVER (PARTITION BY player_id ORDER BY score DESC, seq) AS nth
    FROM games WHERE status = 'verified') AS ranked
  WHERE nth = 1;
INSERT INTO bests (board, player_id, game_seq, score)
  SELECT 'daily/' || day, player_id, seq, score FROM (
    SELECT r.day, g.player_id, g.seq, g.score,
           ROW_NUMBER() OVER (PARTITION BY r.day, g.player_id ORDER BY g.score DESC, g.seq) AS nth
    FROM games g JOIN runs r ON r.id = g.run_id
    WHERE g.status = 'verified' AND r.kind = 'daily') AS ranked
  WHERE nth = 1;

DROP INDEX games_finished;
CREATE INDEX games_latest ON games (status, finished_at, seq);
