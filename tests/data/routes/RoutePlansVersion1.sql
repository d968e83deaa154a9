-- RoutePlansVersion1.db, a route plan file of the first version (no depth_known column): its
-- points 0 and 2 hold the 0.00 depth of a depth never entered, point 1 an entered 4.5 m.
-- Made with: sqlite3 RoutePlansVersion1.db < RoutePlansVersion1.sql
PRAGMA page_size=512;
PRAGMA application_id=1215713872;
PRAGMA user_version=1;
CREATE TABLE plans(route TEXT PRIMARY KEY NOT NULL, normal INTEGER NOT NULL, start REAL NOT NULL,
  wind INTEGER NOT NULL, stream INTEGER NOT NULL, tide INTEGER NOT NULL);
CREATE TABLE points(route TEXT NOT NULL, seq INTEGER NOT NULL, speed_set INTEGER NOT NULL, speed REAL NOT NULL,
  wind_speed REAL NOT NULL, wind_dir REAL NOT NULL, stream_rate REAL NOT NULL, stream_dir REAL NOT NULL,
  depth_lat REAL NOT NULL, tide_station TEXT NOT NULL, tide_offset INTEGER NOT NULL, tide_scale REAL NOT NULL,
  polar TEXT NOT NULL, PRIMARY KEY(route, seq)) WITHOUT ROWID;
INSERT INTO plans VALUES('{6A0F3C2E-8B41-4D7A-9E15-2C4B7D8E9F01}', 1, 46000.5, 0, 0, 0);
INSERT INTO points VALUES('{6A0F3C2E-8B41-4D7A-9E15-2C4B7D8E9F01}', 0, 0, 0, 0, 0, 0, 0, 0.00, '', 0, 1, '');
INSERT INTO points VALUES('{6A0F3C2E-8B41-4D7A-9E15-2C4B7D8E9F01}', 1, 0, 0, 0, 0, 0, 0, 4.5, '', 0, 1, '');
INSERT INTO points VALUES('{6A0F3C2E-8B41-4D7A-9E15-2C4B7D8E9F01}', 2, 0, 0, 0, 0, 0, 0, 0.00, '', 0, 1, '');
