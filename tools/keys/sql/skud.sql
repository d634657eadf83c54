-- Access-control database, key management: schema "skud". Run on an empty database (or one without the
-- schema); tools/keys/create-databases runs it together with the demo data.

CREATE SCHEMA skud;

-- Buildings, floors and rooms. A room belongs to a building and, when it is on a floor, to that floor;
-- code is the zone's id in the legacy access journal (dbo.Zones.Id), known for buildings at least.
CREATE TABLE skud.zones (
    id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
    zone_type text NOT NULL CHECK (zone_type IN ('building', 'floor', 'room')),
    name text NOT NULL,
    building_id uuid REFERENCES skud.zones (id),
    floor_id uuid REFERENCES skud.zones (id),
    sort bigint NOT NULL DEFAULT 0,
    code bigint UNIQUE,
    CHECK (zone_type = 'building' OR building_id IS NOT NULL),
    CHECK (zone_type = 'room' OR floor_id IS NULL)
);
CREATE INDEX zones_building_floor ON skud.zones (building_id, floor_id);

CREATE VIEW skud.rooms AS
    SELECT id, name, sort, building_id, floor_id, code FROM skud.zones WHERE zone_type = 'room';

CREATE TABLE skud.client (
    id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
    surname text NOT NULL,
    name text,
    patromic text, -- null when the person has none
    phone text,
    old_system_id bigint UNIQUE, -- the person's id in the legacy access journal (dbo.Client.Id)
    card_uid bigint UNIQUE -- the person's card as the key desk's reader reads it
);

CREATE TABLE skud.photo (
    id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
    client_id uuid NOT NULL REFERENCES skud.client (id) ON DELETE CASCADE,
    image bytea NOT NULL
);
CREATE INDEX photo_client ON skud.photo (client_id);

-- Which rooms a person may take keys of: a grant on a building or a floor covers all of its rooms.
CREATE TABLE skud.client_rooms (
    client_id uuid NOT NULL REFERENCES skud.client (id) ON DELETE CASCADE,
    zones_id uuid NOT NULL REFERENCES skud.zones (id) ON DELETE CASCADE,
    PRIMARY KEY (client_id, zones_id)
);

CREATE FUNCTION skud.get_client_rooms(client uuid) RETURNS SETOF uuid
LANGUAGE sql STABLE AS $$
    SELECT DISTINCT r.id
      FROM skud.rooms r
      JOIN skud.client_rooms a ON a.client_id = $1 AND a.zones_id IN (r.id, r.floor_id, r.building_id)
$$;

CREATE TABLE skud.key_journal_event_type (
    id integer PRIMARY KEY,
    name text NOT NULL,
    is_in_hand boolean NOT NULL DEFAULT false,
    is_issuance boolean NOT NULL DEFAULT false,
    is_return boolean NOT NULL DEFAULT false,
    -- Moves the key (who holds it, or where): becomes the key's last movement. A claim and its cancellation
    -- do not; the key stays where it was.
    is_movement boolean NOT NULL DEFAULT true
);
INSERT INTO skud.key_journal_event_type (id, name, is_in_hand, is_issuance, is_return, is_movement) VALUES
    (1, 'Выдан', true, true, false, true),
    (2, 'Заявка', false, false, false, false),
    (3, 'Выдан по заявке', true, true, false, true),
    (4, 'Передан', true, false, false, true),
    (5, 'Вынесен из здания', true, false, false, true),
    (6, 'Возвращён в здание', true, false, false, true),
    (7, 'Заявка отменена', false, false, false, false),
    (8, 'Сдан', false, false, true, true);

-- A key starts on the board (returned); its state is the event type of its last movement.
CREATE TABLE skud.keys (
    id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
    zones_id uuid NOT NULL REFERENCES skud.zones (id),
    name text NOT NULL DEFAULT '',
    message text, -- shown to the guard with a claim of the key
    event_type_id integer NOT NULL DEFAULT 8 REFERENCES skud.key_journal_event_type (id),
    last_key_moving_journal_id uuid
);
CREATE INDEX keys_zone ON skud.keys (zones_id);

-- Key movements and claims. A row holds from event_date until event_date_end (open: still holds); a claim
-- (event type 2) names the room only, the other movements name the key too.
CREATE TABLE skud.key_moving_journal (
    id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
    event_date timestamptz NOT NULL DEFAULT now(),
    event_date_end timestamptz,
    event_type_id integer NOT NULL REFERENCES skud.key_journal_event_type (id),
    zones_id uuid NOT NULL REFERENCES skud.zones (id),
    client_id uuid NOT NULL REFERENCES skud.client (id),
    last_journal_id uuid REFERENCES skud.key_moving_journal (id),
    keys_id uuid REFERENCES skud.keys (id),
    vezudede_id uuid
);
CREATE INDEX key_moving_journal_zone_date ON skud.key_moving_journal (zones_id, event_date DESC);
-- The journal reads the newest rows first; the claim count looks for event type 2 only.
CREATE INDEX key_moving_journal_date ON skud.key_moving_journal (event_date DESC);
CREATE INDEX key_moving_journal_type ON skud.key_moving_journal (event_type_id, event_date);
CREATE INDEX key_moving_journal_key ON skud.key_moving_journal (keys_id);

ALTER TABLE skud.keys ADD FOREIGN KEY (last_key_moving_journal_id) REFERENCES skud.key_moving_journal (id);

-- What a written row may be, checked before it is stored:
-- - a decision on a claim (3 granted, 7 cancelled) answers an open claim (last_journal_id); a claim decided
--   once is not decided again (SQLSTATE KM002). The claim's row lock makes two guards deciding at once take
--   turns, so the second finds it decided.
-- - a movement that names the key's last movement it saw (last_journal_id, not a claim) is refused when the
--   key has moved since (SQLSTATE KM001): an exit found by the monitor just before the desk took the key back
--   must not put the returned key out of the building again. The key's row lock orders writers of one key.
CREATE FUNCTION skud.key_moving_journal_check() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
    moves boolean;
    answered_type integer;
    answered_end timestamptz;
    last_movement uuid;
BEGIN
    SELECT is_movement INTO moves FROM skud.key_journal_event_type WHERE id = NEW.event_type_id;
    IF NEW.last_journal_id IS NOT NULL THEN
        SELECT event_type_id, event_date_end INTO answered_type, answered_end
          FROM skud.key_moving_journal WHERE id = NEW.last_journal_id FOR UPDATE;
    END IF;
    IF NEW.event_type_id IN (3, 7) THEN
        IF answered_type IS DISTINCT FROM 2 THEN
            RAISE EXCEPTION 'a decision needs the claim it answers' USING ERRCODE = 'KM002';
        END IF;
        IF answered_end IS NOT NULL THEN
            RAISE EXCEPTION 'the claim has been decided already' USING ERRCODE = 'KM002';
        END IF;
    END IF;
    IF moves AND NEW.keys_id IS NOT NULL THEN
        SELECT last_key_moving_journal_id INTO last_movement FROM skud.keys WHERE id = NEW.keys_id FOR UPDATE;
        IF NEW.last_journal_id IS NOT NULL AND answered_type IS DISTINCT FROM 2
           AND NEW.last_journal_id IS DISTINCT FROM last_movement THEN
            RAISE EXCEPTION 'the key has moved since its last movement was read' USING ERRCODE = 'KM001';
        END IF;
    END IF;
    RETURN NEW;
END
$$;

CREATE TRIGGER key_moving_journal_check BEFORE INSERT ON skud.key_moving_journal
    FOR EACH ROW EXECUTE FUNCTION skud.key_moving_journal_check();

-- One decision a claim, whatever writes it.
CREATE UNIQUE INDEX key_moving_journal_decision ON skud.key_moving_journal (last_journal_id)
    WHERE event_type_id IN (3, 7);

-- A movement of the key (is_movement) becomes the key's last movement and closes the key's previous one; a
-- claim or a cancellation leaves the key with its holder. Every row closes (sets event_date_end of) the row
-- it answers (last_journal_id: the claim decided, the exit a return follows). So the journal lists what holds
-- now, a decided claim stops counting as open, and the monitor writes an exit once: the next pass sees the
-- key as out.
CREATE FUNCTION skud.key_moving_journal_inserted() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    IF NEW.last_journal_id IS NOT NULL THEN
        UPDATE skud.key_moving_journal SET event_date_end = greatest(event_date, NEW.event_date)
         WHERE id = NEW.last_journal_id AND event_date_end IS NULL;
    END IF;
    IF NEW.keys_id IS NOT NULL
       AND (SELECT is_movement FROM skud.key_journal_event_type WHERE id = NEW.event_type_id) THEN
        UPDATE skud.key_moving_journal SET event_date_end = greatest(event_date, NEW.event_date)
         WHERE id = (SELECT last_key_moving_journal_id FROM skud.keys WHERE id = NEW.keys_id)
           AND id <> NEW.id AND event_date_end IS NULL;
        UPDATE skud.keys SET event_type_id = NEW.event_type_id, last_key_moving_journal_id = NEW.id
         WHERE id = NEW.keys_id;
    END IF;
    RETURN NULL;
END
$$;

CREATE TRIGGER key_moving_journal_inserted AFTER INSERT ON skud.key_moving_journal
    FOR EACH ROW EXECUTE FUNCTION skud.key_moving_journal_inserted();
