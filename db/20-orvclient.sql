-- The client program's own database "orvclient": the tables the shared
-- statement methods touch, with every column their records carry. Run on every
-- start of the private database; creates only what is missing.

USE orvclient;

CREATE TABLE IF NOT EXISTS qmnvr (
  MNvrID       INT NOT NULL AUTO_INCREMENT,
  MNvrIP       VARCHAR(255) NULL DEFAULT '',
  MNvrName     VARCHAR(255) NULL DEFAULT '',
  MNvrPort     INT NULL DEFAULT 0,
  MSqlPort     INT NULL DEFAULT 23606,
  MRtspPort    INT NULL DEFAULT 43606,
  MNvrUser     VARCHAR(255) NULL DEFAULT '',
  MNvrPassword VARCHAR(255) NULL DEFAULT '',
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
  PRIMARY KEY (MLocationID)
) ENGINE=Aria DEFAULT CHARSET=utf8mb4;
