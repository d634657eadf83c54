-- The legacy access journal of the demo campus (run after legacy_journal.sql): the two buildings, their
-- main entrances, the holders of skud_demo.sql, and passes relative to now.

INSERT INTO dbo.Zones (Id, Name) VALUES (101, 'Учебный корпус А'), (102, 'Учебный корпус Б');
INSERT INTO dbo.ChkPoint (Id, Description, EnterZone) VALUES
    (1, 'Главный вход корпуса А', 101),
    (2, 'Главный вход корпуса Б', 102),
    (3, 'Служебный вход корпуса Б', 102);
INSERT INTO dbo.door (Id, ChkPointId, Direction) VALUES
    (11, 1, true), (12, 1, false), (21, 2, true), (22, 2, false), (31, 3, true), (32, 3, false);
INSERT INTO dbo.Client (Id, Name) VALUES
    (5001, 'Иванов С.П.'), (5002, 'Смирнова О.В.'), (5003, 'Кузнецов А.'), (5004, 'Попова Е.А.'),
    (5005, 'Волков Д.И.');

INSERT INTO dbo.journal (ClientId, NumDoor, AttemptDate) VALUES
    (5001, 21, localtimestamp - interval '4 hours'),
    (5001, 22, localtimestamp - interval '20 minutes'),    -- Иванов left with the key of 101
    (5002, 21, localtimestamp - interval '150 minutes'),
    (5002, 22, localtimestamp - interval '100 minutes'),
    (5002, 31, localtimestamp - interval '80 minutes'),    -- Смирнова is back inside
    (5003, 22, localtimestamp - interval '70 minutes'),
    (5003, 31, localtimestamp - interval '5 minutes'),     -- Кузнецов came back with the key of 201
    (5005, 22, localtimestamp - interval '2 hours'),       -- he handed his key on: nothing to say
    (5005, 11, localtimestamp - interval '30 minutes');    -- another building
