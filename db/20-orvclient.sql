-- The client program's own database "orvclient": every table of its records,
-- with every column they carry. Run on every start of the private database;
-- creates only what is missing and changes an existing table only where an
-- older installation lacks something (see the end).
--
-- As in "orvserver": Aria, utf8mb4, a default or NULL for every column.

USE orvclient;

CREATE TABLE IF NOT EXISTS qmnvr (
  MNvrID       INT NOT NULL AUTO_INCREMENT,
  MNvrIP       VARCHAR(255) NULL DEFAULT '',
  MNvrName     VARCHAR(255) NULL DEFAULT '',
  MNvrPort     INT NULL DEFAULT 0,
  MSqlPort     INT NULL DEFAULT 23606,
  MRtspPort    INT NULL DEFAULT 43606,
  MNvrUser     VARCHAR(255) NULL DEFAULT '',
  MNvrPassword VARCHAR(512) NULL DEFAULT '',
  MAuthority   INT NULL DEFAULT 0,
  MStatus      INT NULL DEFAULT 0,
  MDevType     INT NULL DEFAULT 0,
  PRIMARY KEY (MNvrID),
  KEY address (MNvrIP(64), MNvrPort)
) ENGINE=Aria DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS qmnvrchannel (
  MNvrChannelID INT NOT NULL AUTO_INCREMENT,
  MViewIndex    INT NULL DEFAULT 0,
  MNvrIpcID     INT NULL DEFAULT 0,
  MNvrIpcIp     VARCHAR(255) NULL DEFAULT '',
  MNvrIpcName   VARCHAR(255) NULL DEFAULT '',
  MNvrID        INT NULL DEFAULT 0,
  MAlarmType    INT NULL DEFAULT 0,
  MStatus       INT NULL DEFAULT 0,
  MStreamMode   INT NULL DEFAULT 0,
  MAudio        INT NULL DEFAULT 0,
  MViewType     INT NULL DEFAULT 0,
  PRIMARY KEY (MNvrChannelID),
  KEY server (MNvrID, MNvrIpcID)
) ENGINE=Aria DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS qmcarousel (
  MCarouselID   INT NOT NULL AUTO_INCREMENT,
  MCarouselName VARCHAR(255) NULL DEFAULT '',
  MNvrIpcIDList VARCHAR(1023) NULL DEFAULT '',
  MInterval     INT NULL DEFAULT 0,
  MIsDefault    INT NULL DEFAULT 0,
  PRIMARY KEY (MCarouselID)
) ENGINE=Aria DEFAULT CHARSET=utf8mb4;

-- The client's own users (not the server's qmuser).
CREATE TABLE IF NOT EXISTS qmuser (
  MUserID        INT NOT NULL AUTO_INCREMENT,
  MCmsName       VARCHAR(255) NULL DEFAULT '',
  MCmsPassword   VARCHAR(255) NULL DEFAULT '',
  MAuthority     INT NULL DEFAULT 2,
  MViewNum       INT NULL DEFAULT 4,
  MLastLoginTime VARCHAR(255) NULL DEFAULT '',
  MLastQuitTime  VARCHAR(255) NULL DEFAULT '',
  MLoginTime     VARCHAR(255) NULL DEFAULT '',
  MNvrIDList     VARCHAR(255) NULL DEFAULT '',
  PRIMARY KEY (MUserID)
) ENGINE=Aria DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS qmparam (
  MName  VARCHAR(128) NOT NULL,
  MValue TEXT NULL,
  PRIMARY KEY (MName)
) ENGINE=Aria DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS qmlog (
  MLogID    INT NOT NULL AUTO_INCREMENT,
  MLogType  INT NULL DEFAULT 0,
  MFun      INT NULL DEFAULT 0,
  MObject   INT NULL DEFAULT 0,
  MDetail   VARCHAR(255) NULL DEFAULT '',
  MUsername VARCHAR(255) NULL DEFAULT '',
  MLogDate  VARCHAR(255) NULL DEFAULT '',
  MLogTime  VARCHAR(255) NULL DEFAULT '',
  PRIMARY KEY (MLogID),
  KEY type_date (MLogType, MLogDate(32), MLogTime(32))
) ENGINE=Aria DEFAULT CHARSET=utf8mb4;

-- Imported recordings, in the server's record form (MIPCID holds the imported set).
CREATE TABLE IF NOT EXISTS qmrecordfile (
  MFileID    INT NOT NULL AUTO_INCREMENT,
  MFileType  INT NULL DEFAULT 1,
  MFileName  VARCHAR(255) NULL DEFAULT '',
  MFilePath  VARCHAR(1024) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NULL DEFAULT '',
  MDuration  INT NULL DEFAULT 0,
  MStartDate DATETIME NULL DEFAULT NULL,
  MStopDate  DATETIME NULL DEFAULT NULL,
  MIPCID     INT NULL DEFAULT 0,
  MType      INT NULL DEFAULT 0,
  PRIMARY KEY (MFileID),
  KEY camera_time (MIPCID, MFileType, MStartDate)
) ENGINE=Aria DEFAULT CHARSET=utf8mb4;

-- Server icons on a group's map (the server database's table of this name
-- holds camera icons).
CREATE TABLE IF NOT EXISTS qmmaplocation (
  MLocationID INT NOT NULL AUTO_INCREMENT,
  MGroupID    INT NULL DEFAULT 0,
  MNVRID      INT NULL DEFAULT 0,
  MLStartX    INT NULL DEFAULT 0,
  MLStartY    INT NULL DEFAULT 0,
  PRIMARY KEY (MLocationID),
  KEY map_group (MGroupID),
  KEY server (MNVRID)
) ENGINE=Aria DEFAULT CHARSET=utf8mb4;

-- Groups of servers, each owned by a client user.
CREATE TABLE IF NOT EXISTS qmgroup (
  MNvrGroupID   INT NOT NULL AUTO_INCREMENT,
  MNvrGroupName VARCHAR(255) NULL DEFAULT '',
  MNvrIdList    VARCHAR(255) NULL DEFAULT '',
  MUserID       INT NULL DEFAULT 0,
  PRIMARY KEY (MNvrGroupID),
  KEY owner (MUserID)
) ENGINE=Aria DEFAULT CHARSET=utf8mb4;

-- Saved layouts and their panes.
CREATE TABLE IF NOT EXISTS qmfavorites (
  MFavoritesID   INT NOT NULL AUTO_INCREMENT,
  MFavoritesName VARCHAR(255) NULL DEFAULT '',
  MViewNum       INT NULL DEFAULT 0,
  MUserID        INT NULL DEFAULT 0,
  PRIMARY KEY (MFavoritesID),
  KEY owner (MUserID)
) ENGINE=Aria DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS qmfavoritesitem (
  MItemID      INT NOT NULL AUTO_INCREMENT,
  MChannelID   INT NULL DEFAULT 0,
  MFavoritesID INT NULL DEFAULT 0,
  MViewIndex   INT NULL DEFAULT 0,
  PRIMARY KEY (MItemID),
  KEY favorite (MFavoritesID),
  KEY channel (MChannelID)
) ENGINE=Aria DEFAULT CHARSET=utf8mb4;

-- The role and layout of each monitor, and the channel of each pane of an
-- extra monitor (its key is the table's own; inserts leave it alone).
CREATE TABLE IF NOT EXISTS qmmonitor (
  MMonitorID      INT NOT NULL AUTO_INCREMENT,
  MMonitorIndex   INT NULL DEFAULT 0,
  MMonitorName    VARCHAR(255) NULL DEFAULT '',
  MMonitorType    INT NULL DEFAULT 0,
  MMonitorViewNum INT NULL DEFAULT 0,
  MAlarmViewNum   INT NULL DEFAULT 0,
  PRIMARY KEY (MMonitorID),
  KEY monitor (MMonitorIndex),
  KEY role (MMonitorType, MMonitorIndex)
) ENGINE=Aria DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS qmmonitorviewinfo (
  MMonitorViewID    INT NOT NULL AUTO_INCREMENT,
  MMonitorIndex     INT NULL DEFAULT 0,
  MMonitorViewIndex INT NULL DEFAULT 0,
  MNvrChannelID     INT NULL DEFAULT 0,
  PRIMARY KEY (MMonitorViewID),
  KEY pane (MMonitorIndex, MMonitorViewIndex)
) ENGINE=Aria DEFAULT CHARSET=utf8mb4;

-- Sets of recordings imported from a folder; their files are rows of
-- qmrecordfile with MIPCID = MDevID.
CREATE TABLE IF NOT EXISTS qmimport (
  MImportID  INT NOT NULL AUTO_INCREMENT,
  MStartTime VARCHAR(255) NULL DEFAULT '',
  MEndTime   VARCHAR(255) NULL DEFAULT '',
  MDevName   VARCHAR(255) NULL DEFAULT '',
  MDevID     INT NULL DEFAULT 0,
  MUserID    INT NULL DEFAULT 0,
  MImpPath   VARCHAR(255) NULL DEFAULT '',
  PRIMARY KEY (MImportID),
  KEY device (MDevID),
  KEY owner (MUserID)
) ENGINE=Aria DEFAULT CHARSET=utf8mb4;

-- ---- changes to tables of older installations --------------------------------

-- A server's password is kept sealed, which takes about 390 characters for a
-- 255-byte password: an older qmnvr is widened once, keeping its rows.
SET @widen_password = (
  SELECT IF(CHARACTER_MAXIMUM_LENGTH < 512,
            'ALTER TABLE qmnvr MODIFY MNvrPassword VARCHAR(512) NULL DEFAULT ''''',
            'DO 0')
  FROM information_schema.COLUMNS
  WHERE TABLE_SCHEMA = 'orvclient' AND TABLE_NAME = 'qmnvr' AND COLUMN_NAME = 'MNvrPassword');
PREPARE widen_password FROM @widen_password;
EXECUTE widen_password;
DEALLOCATE PREPARE widen_password;

-- ---- installed rows -----------------------------------------------------------

-- One client user "admin", an administrator with an empty password, only in a
-- new installation (no users and no settings yet); the client's first login
-- gives it a password. An installation whose users were changed never gets it back.
INSERT INTO qmuser (MCmsName, MCmsPassword, MAuthority, MViewNum, MNvrIDList)
  SELECT 'admin', '', 0, 4, '' FROM DUAL
  WHERE NOT EXISTS (SELECT 1 FROM qmuser) AND NOT EXISTS (SELECT 1 FROM qmparam);
