-- Run on every start of the private database: creates what is missing,
-- never drops or alters what is there.
CREATE DATABASE IF NOT EXISTS orvserver CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci;
CREATE DATABASE IF NOT EXISTS orvclient CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci;
