-- Stand-in for the legacy access journal (Microsoft SQL Server, schema dbo) on PostgreSQL, reached through
-- PostgreSQL's ODBC driver. It holds the tables and columns the exit monitor's query names, and what that
-- query's dialect needs: GETDATE() and "date-time minus a number of days". Run on an empty database of its own:
-- it sets the database's search_path so that GETDATE() is found unqualified, as on SQL Server.

CREATE SCHEMA dbo;

CREATE TABLE dbo.Zones (
    Id bigint PRIMARY KEY,
    Name text NOT NULL
);

-- A checkpoint leads into its EnterZone; its doors pass people in (Direction true) or out of it (false).
CREATE TABLE dbo.ChkPoint (
    Id bigint PRIMARY KEY,
    Description text NOT NULL,
    EnterZone bigint REFERENCES dbo.Zones (Id)
);

CREATE TABLE dbo.door (
    Id bigint PRIMARY KEY,
    ChkPointId bigint NOT NULL REFERENCES dbo.ChkPoint (Id),
    Direction boolean NOT NULL
);

CREATE TABLE dbo.Client (
    Id bigint PRIMARY KEY,
    Name text NOT NULL DEFAULT ''
);

-- Passes, in the local time of the server (SQL Server's datetime).
CREATE TABLE dbo.journal (
    Id bigserial PRIMARY KEY,
    ClientId bigint NOT NULL,
    NumDoor bigint NOT NULL,
    AttemptDate timestamp NOT NULL
);
CREATE INDEX journal_client_date ON dbo.journal (ClientId, AttemptDate DESC);

CREATE FUNCTION dbo.getdate() RETURNS timestamp
LANGUAGE sql STABLE AS $$ SELECT localtimestamp $$;

-- SQL Server reads "datetime - n" as n days earlier.
CREATE FUNCTION dbo.datetime_minus_days(timestamp, integer) RETURNS timestamp
LANGUAGE sql IMMUTABLE AS $$ SELECT $1 - make_interval(days => $2) $$;

CREATE OPERATOR dbo.- (LEFTARG = timestamp, RIGHTARG = integer, FUNCTION = dbo.datetime_minus_days);

DO $$
BEGIN
    EXECUTE format('ALTER DATABASE %I SET search_path = dbo, public', current_database());
END
$$;
