-- The demo campus for the key-management code: two buildings (legacy codes 101 and 102), floors and rooms
-- with keys, holders known to the legacy access journal, keys in hand, a key out of the building, open
-- claims, and photos. Times are relative to now, so the demo looks the same whenever it is loaded.
-- Building "Учебный корпус Б": 6b0f3f0e-2b7a-4c55-9b0e-000000000102.

INSERT INTO skud.zones (id, zone_type, name, code) VALUES
    ('6b0f3f0e-2b7a-4c55-9b0e-000000000101', 'building', 'Учебный корпус А', 101),
    ('6b0f3f0e-2b7a-4c55-9b0e-000000000102', 'building', 'Учебный корпус Б', 102);

INSERT INTO skud.zones (id, zone_type, name, building_id, sort)
    SELECT ('6b0f3f0e-2b7a-4c55-9b0e-000000' || b || f || '00')::uuid, 'floor', f || ' этаж',
           ('6b0f3f0e-2b7a-4c55-9b0e-000000000' || b)::uuid, f
      FROM (VALUES ('101'), ('102')) AS bs(b), generate_series(1, 3) f;

-- Rooms 1xx, 2xx, 3xx on the floors, and two halls on no floor.
INSERT INTO skud.zones (zone_type, name, building_id, floor_id, sort)
    SELECT 'room', CASE WHEN b = '101' THEN 'А-' ELSE '' END || (f * 100 + r), ('6b0f3f0e-2b7a-4c55-9b0e-000000000' || b)::uuid,
           ('6b0f3f0e-2b7a-4c55-9b0e-000000' || b || f || '00')::uuid, r
      FROM (VALUES ('101'), ('102')) AS bs(b), generate_series(1, 3) f, generate_series(1, 8) r;
INSERT INTO skud.zones (zone_type, name, building_id, sort) VALUES
    ('room', 'Актовый зал', '6b0f3f0e-2b7a-4c55-9b0e-000000000102', 100),
    ('room', 'Спортзал', '6b0f3f0e-2b7a-4c55-9b0e-000000000102', 101);

-- One key a room, two for the halls; the hall keys carry a message for the guard.
INSERT INTO skud.keys (zones_id, name) SELECT id, 'Ключ ' || name FROM skud.zones WHERE zone_type = 'room';
INSERT INTO skud.keys (zones_id, name, message)
    SELECT id, 'Запасной ключ ' || name, 'Выдавать только с разрешения заведующего хозяйством'
      FROM skud.zones WHERE zone_type = 'room' AND floor_id IS NULL;

INSERT INTO skud.client (id, surname, name, patromic, phone, old_system_id) VALUES
    ('a3c1e2d0-0000-4000-8000-000000000001', 'Иванов', 'Сергей', 'Петрович', '+7 912 345-67-01', 5001),
    ('a3c1e2d0-0000-4000-8000-000000000002', 'Смирнова', 'Ольга', 'Викторовна', '+7 912 345-67-02', 5002),
    ('a3c1e2d0-0000-4000-8000-000000000003', 'Кузнецов', 'Андрей', NULL, '+7 912 345-67-03', 5003),
    ('a3c1e2d0-0000-4000-8000-000000000004', 'Попова', 'Елена', 'Андреевна', '+7 912 345-67-04', 5004),
    ('a3c1e2d0-0000-4000-8000-000000000005', 'Волков', 'Дмитрий', 'Игоревич', '+7 912 345-67-05', 5005),
    ('a3c1e2d0-0000-4000-8000-000000000006', 'Новикова', 'Анна', 'Сергеевна', '+7 912 345-67-06', NULL);

-- Their cards as the key desk's reader reads them: 7000001 … 7000006.
UPDATE skud.client SET card_uid = 7000000 + right(id::text, 1)::int WHERE id::text LIKE 'a3c1e2d0-%';

-- Everyone may take the keys of building Б; Иванов those of building А as well.
INSERT INTO skud.client_rooms (client_id, zones_id)
    SELECT id, '6b0f3f0e-2b7a-4c55-9b0e-000000000102' FROM skud.client;
INSERT INTO skud.client_rooms (client_id, zones_id)
    VALUES ('a3c1e2d0-0000-4000-8000-000000000001', '6b0f3f0e-2b7a-4c55-9b0e-000000000101');

-- A small portrait for each of the first three.
INSERT INTO skud.photo (client_id, image)
    SELECT id, decode('89504e470d0a1a0a0000000d49484452000000080000000808020000004b6d29dc0000001149444154789c633048988015310c2d09000a6c4801ab1112540000000049454e44ae426082', 'hex')
      FROM skud.client WHERE old_system_id IN (5001, 5002, 5003);

-- Movements, oldest first (each becomes its key's last one): in building Б
--   Иванов took 101 three hours ago (he left 20 minutes ago: the monitor announces him);
--   Смирнова took 102 two hours ago (still inside);
--   Кузнецов took 201 yesterday and was written out of the building an hour ago (he is back: announced);
--   Попова took 301 and returned it; Волков handed 202 on to Новикова;
--   open claims: Попова for 203, Волков for the assembly hall.
CREATE TEMP TABLE demo_key AS
    SELECT k.id AS key_id, z.id AS room_id, z.name FROM skud.keys k JOIN skud.zones z ON z.id = k.zones_id
     WHERE z.building_id = '6b0f3f0e-2b7a-4c55-9b0e-000000000102' AND k.message IS NULL;

INSERT INTO skud.key_moving_journal (event_date, event_type_id, zones_id, client_id, keys_id)
    SELECT now() - interval '1 day', 1, room_id, 'a3c1e2d0-0000-4000-8000-000000000003', key_id FROM demo_key WHERE name = '201';
INSERT INTO skud.key_moving_journal (event_date, event_type_id, zones_id, client_id, keys_id)
    SELECT now() - interval '5 hours', 1, room_id, 'a3c1e2d0-0000-4000-8000-000000000004', key_id FROM demo_key WHERE name = '301';
INSERT INTO skud.key_moving_journal (event_date, event_type_id, zones_id, client_id, keys_id)
    SELECT now() - interval '4 hours', 1, room_id, 'a3c1e2d0-0000-4000-8000-000000000005', key_id FROM demo_key WHERE name = '202';
INSERT INTO skud.key_moving_journal (event_date, event_type_id, zones_id, client_id, keys_id)
    SELECT now() - interval '3 hours', 1, room_id, 'a3c1e2d0-0000-4000-8000-000000000001', key_id FROM demo_key WHERE name = '101';
INSERT INTO skud.key_moving_journal (event_date, event_type_id, zones_id, client_id, keys_id)
    SELECT now() - interval '150 minutes', 8, room_id, 'a3c1e2d0-0000-4000-8000-000000000004', key_id FROM demo_key WHERE name = '301';
INSERT INTO skud.key_moving_journal (event_date, event_type_id, zones_id, client_id, keys_id)
    SELECT now() - interval '2 hours', 1, room_id, 'a3c1e2d0-0000-4000-8000-000000000002', key_id FROM demo_key WHERE name = '102';
INSERT INTO skud.key_moving_journal (event_date, event_type_id, zones_id, client_id, keys_id)
    SELECT now() - interval '90 minutes', 4, room_id, 'a3c1e2d0-0000-4000-8000-000000000006', key_id FROM demo_key WHERE name = '202';
INSERT INTO skud.key_moving_journal (event_date, event_type_id, zones_id, client_id, keys_id)
    SELECT now() - interval '1 hour', 5, room_id, 'a3c1e2d0-0000-4000-8000-000000000003', key_id FROM demo_key WHERE name = '201';
INSERT INTO skud.key_moving_journal (event_date, event_type_id, zones_id, client_id)
    SELECT now() - interval '40 minutes', 2, room_id, 'a3c1e2d0-0000-4000-8000-000000000004' FROM demo_key WHERE name = '203';
INSERT INTO skud.key_moving_journal (event_date, event_type_id, zones_id, client_id)
    SELECT now() - interval '10 minutes', 2, id, 'a3c1e2d0-0000-4000-8000-000000000005'
      FROM skud.zones WHERE name = 'Актовый зал';
DROP TABLE demo_key;
