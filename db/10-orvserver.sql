-- The recording server's database "orvserver": its twenty tables and the rows
-- an installation starts with. Run on every start of the private database, so
-- every statement here creates only what is missing and never changes a table
-- or a row that exists.
--
-- Aria: crash-safe, and REPAIR TABLE works on it (the server's check thread
-- repairs damaged tables; InnoDB refuses repair). The tables a client writes
-- in saves of several statements are InnoDB instead, since Aria ignores
-- ROLLBACK; CHECK TABLE answers OK on them, so the check thread leaves them.
-- Every column has a default or allows NULL: inserts name only some columns.
-- Text fields of the records hold 255 bytes (1023 for the wide ones); the
-- columns hold at least that. Recording paths hold 1024 characters and are
-- compared byte for byte (utf8mb4_bin), since paths are case-sensitive here.

USE orvserver;

CREATE TABLE IF NOT EXISTS qmparam (
  MName  VARCHAR(128) NOT NULL,
  MValue TEXT NULL,
  PRIMARY KEY (MName)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS qmipc (
  MIPCID        INT NOT NULL AUTO_INCREMENT,
  MIPCName      VARCHAR(255) NULL DEFAULT '',
  MIPCType      INT NULL DEFAULT 0,
  MRTSPURL1     VARCHAR(255) NULL DEFAULT '',
  MRTSPURL2     VARCHAR(255) NULL DEFAULT '',
  MIPCIP        VARCHAR(255) NULL DEFAULT '',
  MHttpPort     INT NULL DEFAULT 80,
  MOnvifIP      VARCHAR(255) NULL DEFAULT '',
  MOnvifPort    INT NULL DEFAULT 80,
  MUserName     VARCHAR(255) NULL DEFAULT '',
  MPassword     VARCHAR(255) NULL DEFAULT '',
  MAlarmOn      INT NULL DEFAULT 0,
  MAlarmFromIPC INT NULL DEFAULT 0,
  MRecordOn     INT NULL DEFAULT 0,
  MRecordPath   VARCHAR(255) NULL DEFAULT '',
  MIndex        INT NULL DEFAULT -1,
  MEnable       INT NULL DEFAULT 1,
  MStreamType   INT NULL DEFAULT 0,
  MProtocol     INT NULL DEFAULT 0,
  MCompany      VARCHAR(255) NULL DEFAULT '',
  MModel        VARCHAR(255) NULL DEFAULT '',
  MNetMask      VARCHAR(255) NULL DEFAULT '',
  MRemarks      VARCHAR(255) NULL DEFAULT '',
  MIsConnected  INT NULL DEFAULT 0,
  PRIMARY KEY (MIPCID)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS qmipcinfo (
  MInfoID          INT NOT NULL AUTO_INCREMENT,
  MIPCID           INT NULL DEFAULT 0,
  MStreamType      INT NULL DEFAULT 0,
  MToken           VARCHAR(255) NULL DEFAULT '',
  MCodec           VARCHAR(255) NULL DEFAULT '',
  MResolution      VARCHAR(1023) NULL DEFAULT '',
  MFrameRate       VARCHAR(255) NULL DEFAULT '',
  MBitrate         VARCHAR(255) NULL DEFAULT '',
  MBrightness      INT NULL DEFAULT 0,
  MContrast        INT NULL DEFAULT 0,
  MColorSaturation INT NULL DEFAULT 0,
  MSharpness       INT NULL DEFAULT 0,
  MOSDTitleEnable  INT NULL DEFAULT 0,
  MOSDTitleText    VARCHAR(255) NULL DEFAULT '',
  MOSDTitlePos     INT NULL DEFAULT 0,
  MOSDTimeEnable   INT NULL DEFAULT 0,
  MOSDTimeType     INT NULL DEFAULT 0,
  MOSDTimePos      INT NULL DEFAULT 0,
  MBrightnessMin   INT NULL DEFAULT 0,
  MBrightnessMax   INT NULL DEFAULT 0,
  MContrastMin     INT NULL DEFAULT 0,
  MContrastMax     INT NULL DEFAULT 0,
  MSaturationMin   INT NULL DEFAULT 0,
  MSaturationMax   INT NULL DEFAULT 0,
  MSharpnessMin    INT NULL DEFAULT 0,
  MSharpnessMax    INT NULL DEFAULT 0,
  PRIMARY KEY (MInfoID),
  KEY camera_stream (MIPCID, MStreamType)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS qmschedule (
  MScheduleID   INT NOT NULL AUTO_INCREMENT,
  MScheduleName VARCHAR(255) NULL DEFAULT '',
  MRangeStart   VARCHAR(255) NULL DEFAULT '',
  MRangeStop    VARCHAR(255) NULL DEFAULT '',
  MEnable       INT NULL DEFAULT 0,
  MAlarmOrRcd   INT NULL DEFAULT 0,
  MEventID      INT NULL DEFAULT 0,
  PRIMARY KEY (MScheduleID)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS qmtimeslice (
  MSliceID     INT NOT NULL AUTO_INCREMENT,
  MScheduleID  INT NULL DEFAULT 0,
  MWeek        INT NULL DEFAULT 0,
  MStartHour   INT NULL DEFAULT 0,
  MStartMinute INT NULL DEFAULT 0,
  MStartSecond INT NULL DEFAULT 0,
  MStopHour    INT NULL DEFAULT 0,
  MStopMinute  INT NULL DEFAULT 0,
  MStopSecond  INT NULL DEFAULT 0,
  PRIMARY KEY (MSliceID),
  KEY schedule (MScheduleID)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS qmipcschedule (
  MID         INT NOT NULL AUTO_INCREMENT,
  MScheduleID INT NULL DEFAULT 0,
  MIPCID      INT NULL DEFAULT 0,
  PRIMARY KEY (MID),
  KEY camera (MIPCID),
  KEY schedule (MScheduleID)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS qmevent (
  MEventID      INT NOT NULL AUTO_INCREMENT,
  MTriggerValue INT NULL DEFAULT 0,
  MActionValue  INT NULL DEFAULT 0,
  PRIMARY KEY (MEventID)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS qmaction (
  MActionID     INT NOT NULL AUTO_INCREMENT,
  MEventID      INT NULL DEFAULT 0,
  MActionGap    INT NULL DEFAULT 0,
  MImageNum     INT NULL DEFAULT 0,
  MFileDuration INT NULL DEFAULT 0,
  MFilePreSave  INT NULL DEFAULT 0,
  PRIMARY KEY (MActionID),
  KEY event (MEventID)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS qmmotion (
  MMotionID     INT NOT NULL AUTO_INCREMENT,
  MIPCID        INT NULL DEFAULT 0,
  MBlock        TEXT NULL,
  MMotionGap    INT NULL DEFAULT 0,
  MLevel        INT NULL DEFAULT 0,
  MImageNum     INT NULL DEFAULT 0,
  MFileDuration INT NULL DEFAULT 0,
  PRIMARY KEY (MMotionID),
  KEY camera (MIPCID)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS qmalarm (
  MAlarmID  INT NOT NULL AUTO_INCREMENT,
  MIPCID    INT NULL DEFAULT 0,
  MSMTPOn   INT NULL DEFAULT 0,
  MSMTPPOrF INT NULL DEFAULT 0,
  MMotionOn INT NULL DEFAULT 0,
  PRIMARY KEY (MAlarmID),
  KEY camera (MIPCID)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS qmsmtp (
  MSMTPID         INT NOT NULL AUTO_INCREMENT,
  MSenderAddr     VARCHAR(255) NULL DEFAULT '',
  MSenderPwd      VARCHAR(255) NULL DEFAULT '',
  MSMTPServer     VARCHAR(255) NULL DEFAULT '',
  MSMTPPort       INT NULL DEFAULT 25,
  MMailTheme      VARCHAR(255) NULL DEFAULT '',
  MMailBodyInfo   VARCHAR(511) NULL DEFAULT '',
  MRecieverAddr   VARCHAR(255) NULL DEFAULT '',
  MEncryType      INT NULL DEFAULT 0,
  MAttachmentType INT NULL DEFAULT 0,
  PRIMARY KEY (MSMTPID)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The recording index. Lookups by camera, type and start time (playback, the
-- deletion of a day) go through camera_time; oldest-first reads use the key.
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

-- Retention deletes by type and date, through type_date.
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

CREATE TABLE IF NOT EXISTS qmmailtosend (
  MMailID         INT NOT NULL AUTO_INCREMENT,
  MAttachmentPath VARCHAR(1024) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NULL DEFAULT '',
  MDelete         INT NULL DEFAULT 0,
  PRIMARY KEY (MMailID)
) ENGINE=Aria DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS qmnetstorage (
  MNasID       INT NOT NULL AUTO_INCREMENT,
  MUnit        VARCHAR(255) NULL DEFAULT '',
  MMapped      INT NULL DEFAULT 0,
  MMapPath     VARCHAR(255) NULL DEFAULT '',
  MMapUserName VARCHAR(255) NULL DEFAULT '',
  MMapPassword VARCHAR(255) NULL DEFAULT '',
  PRIMARY KEY (MNasID)
) ENGINE=Aria DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS qmonvifcheck (
  MCheckID     INT NOT NULL AUTO_INCREMENT,
  MClientIP    VARCHAR(255) NULL DEFAULT '',
  MOnvifIP     VARCHAR(255) NULL DEFAULT '',
  MOnvifPort   INT NULL DEFAULT 80,
  MUsername    VARCHAR(255) NULL DEFAULT '',
  MPassword    VARCHAR(255) NULL DEFAULT '',
  MModel       VARCHAR(255) NULL DEFAULT '',
  MCheckStatus INT NULL DEFAULT 0,
  MCheckResult INT NULL DEFAULT 0,
  PRIMARY KEY (MCheckID)
) ENGINE=Aria DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS qmonvifsearch (
  MOnvifID   INT NOT NULL AUTO_INCREMENT,
  MOnvifIP   VARCHAR(255) NULL DEFAULT '',
  MOnvifPort INT NULL DEFAULT 80,
  MModel     VARCHAR(255) NULL DEFAULT '',
  MMac       VARCHAR(255) NULL DEFAULT '',
  PRIMARY KEY (MOnvifID)
) ENGINE=Aria DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS qmuser (
  MUserID    INT NOT NULL AUTO_INCREMENT,
  MUsername  VARCHAR(255) NULL DEFAULT '',
  MPassword  VARCHAR(255) NULL DEFAULT '',
  MAuthority INT NULL DEFAULT 0,
  MIPCIDList VARCHAR(1023) NULL DEFAULT '',
  PRIMARY KEY (MUserID)
) ENGINE=Aria DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS qmmap (
  MFileName VARCHAR(255) NULL DEFAULT '',
  MFileData LONGBLOB NULL
) ENGINE=Aria DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS qmmaplocation (
  MLocationID INT NOT NULL AUTO_INCREMENT,
  MIPCID      INT NULL DEFAULT 0,
  MLStartX    INT NULL DEFAULT 0,
  MLStartY    INT NULL DEFAULT 0,
  PRIMARY KEY (MLocationID),
  KEY camera (MIPCID)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- ---- indexes added after the tables ------------------------------------------
-- Made here rather than in the tables above so that an installation made before
-- they existed gets them too.

-- Deleting a removed folder's rows of one camera and type by path prefix.
CREATE INDEX IF NOT EXISTS camera_path ON qmrecordfile (MIPCID, MFileType, MFilePath(255));
-- The video rows of every camera between two times.
CREATE INDEX IF NOT EXISTS type_time ON qmrecordfile (MFileType, MStartDate);
-- Log rows between two times, of any type.
CREATE INDEX IF NOT EXISTS log_date ON qmlog (MLogDate(10), MLogTime(8));

-- ---- installed rows ---------------------------------------------------------

-- One administrator, "admin" with an empty password, only in a new installation
-- (no settings yet): the server's start gives an empty password the default user
-- password. An installation whose users were changed never gets it back.
INSERT INTO qmuser (MUsername, MPassword, MAuthority, MIPCIDList)
  SELECT 'admin', '', 0, '' FROM DUAL
  WHERE NOT EXISTS (SELECT 1 FROM qmuser) AND NOT EXISTS (SELECT 1 FROM qmparam);

-- Settings with their defaults; a setting that exists keeps its value.
INSERT IGNORE INTO qmparam (MName, MValue) VALUES
  ('MServerPort', '33606'),
  ('MServerName', 'Quillmark'),
  ('MSaveDir', 'C:'),
  ('MDirFreeSpace', '2048'),
  ('MAutoDeleteFile', '0'),
  ('MRecordLength', '30'),
  ('MEnableTimedDeletion', '0'),
  ('MKeepRecordDays', '120'),
  ('MAlarmLogSaveDay', '0'),
  ('MEventLogSaveDay', '0'),
  ('MDDNSOn', '0');

-- The mail account is row 1, which the client writes over and never inserts.
INSERT IGNORE INTO qmsmtp (MSMTPID) VALUES (1);

-- An older install made these tables Aria, which cannot roll back a client's
-- half-done save: convert each while (and only while) it is still Aria.
SET @to_innodb = IF((SELECT ENGINE FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'qmparam') = 'Aria', 'ALTER TABLE qmparam ENGINE=InnoDB', 'DO 0');
PREPARE to_innodb FROM @to_innodb;
EXECUTE to_innodb;
DEALLOCATE PREPARE to_innodb;
SET @to_innodb = IF((SELECT ENGINE FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'qmsmtp') = 'Aria', 'ALTER TABLE qmsmtp ENGINE=InnoDB', 'DO 0');
PREPARE to_innodb FROM @to_innodb;
EXECUTE to_innodb;
DEALLOCATE PREPARE to_innodb;
SET @to_innodb = IF((SELECT ENGINE FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'qmschedule') = 'Aria', 'ALTER TABLE qmschedule ENGINE=InnoDB', 'DO 0');
PREPARE to_innodb FROM @to_innodb;
EXECUTE to_innodb;
DEALLOCATE PREPARE to_innodb;
SET @to_innodb = IF((SELECT ENGINE FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'qmtimeslice') = 'Aria', 'ALTER TABLE qmtimeslice ENGINE=InnoDB', 'DO 0');
PREPARE to_innodb FROM @to_innodb;
EXECUTE to_innodb;
DEALLOCATE PREPARE to_innodb;
SET @to_innodb = IF((SELECT ENGINE FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'qmipcschedule') = 'Aria', 'ALTER TABLE qmipcschedule ENGINE=InnoDB', 'DO 0');
PREPARE to_innodb FROM @to_innodb;
EXECUTE to_innodb;
DEALLOCATE PREPARE to_innodb;
SET @to_innodb = IF((SELECT ENGINE FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'qmevent') = 'Aria', 'ALTER TABLE qmevent ENGINE=InnoDB', 'DO 0');
PREPARE to_innodb FROM @to_innodb;
EXECUTE to_innodb;
DEALLOCATE PREPARE to_innodb;
SET @to_innodb = IF((SELECT ENGINE FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'qmaction') = 'Aria', 'ALTER TABLE qmaction ENGINE=InnoDB', 'DO 0');
PREPARE to_innodb FROM @to_innodb;
EXECUTE to_innodb;
DEALLOCATE PREPARE to_innodb;
SET @to_innodb = IF((SELECT ENGINE FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'qmipc') = 'Aria', 'ALTER TABLE qmipc ENGINE=InnoDB', 'DO 0');
PREPARE to_innodb FROM @to_innodb;
EXECUTE to_innodb;
DEALLOCATE PREPARE to_innodb;
SET @to_innodb = IF((SELECT ENGINE FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'qmalarm') = 'Aria', 'ALTER TABLE qmalarm ENGINE=InnoDB', 'DO 0');
PREPARE to_innodb FROM @to_innodb;
EXECUTE to_innodb;
DEALLOCATE PREPARE to_innodb;
SET @to_innodb = IF((SELECT ENGINE FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'qmipcinfo') = 'Aria', 'ALTER TABLE qmipcinfo ENGINE=InnoDB', 'DO 0');
PREPARE to_innodb FROM @to_innodb;
EXECUTE to_innodb;
DEALLOCATE PREPARE to_innodb;
SET @to_innodb = IF((SELECT ENGINE FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'qmmaplocation') = 'Aria', 'ALTER TABLE qmmaplocation ENGINE=InnoDB', 'DO 0');
PREPARE to_innodb FROM @to_innodb;
EXECUTE to_innodb;
DEALLOCATE PREPARE to_innodb;
SET @to_innodb = IF((SELECT ENGINE FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'qmmotion') = 'Aria', 'ALTER TABLE qmmotion ENGINE=InnoDB', 'DO 0');
PREPARE to_innodb FROM @to_innodb;
EXECUTE to_innodb;
DEALLOCATE PREPARE to_innodb;
