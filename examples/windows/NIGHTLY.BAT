@ECHO OFF
REM The board's nightly event: write the birthday bulletins, and tell how it
REM went, on the screen and in a log.
REM
REM MORVANE.EXE runs in the board's folder, which holds MORVANE.CFG (set up
REM once there with MORVANE /C): the folder given as this file's argument,
REM else the one in the variable MORVANE_BOARD, else the folder this file is
REM in. Every status but 0 is a failure, and yesterday's bulletins stay.
REM Each run adds a line to MORVANE.LOG in the bulletins' folder (the one
REM that MORVANE.CFG's first line names; the board's folder when that is not
REM there, this file's when the board's cannot be entered): the date, the
REM time, the status, what it means and the program's own reason. This file
REM ends with the program's status, which the Task Scheduler shows as the
REM task's last result.
SETLOCAL
SET "BOARD=%~dp0"
IF DEFINED MORVANE_BOARD SET "BOARD=%MORVANE_BOARD%"
IF NOT "%~1"=="" SET "BOARD=%~1"
SET "LOG=%~dp0MORVANE.LOG"
SET BULLETINS=
REM CD leaves ERRORLEVEL as it was when it succeeds.
(CALL )
CD /D "%BOARD%" 2>NUL
IF ERRORLEVEL 1 GOTO NOFOLDER
SET "LOG=%CD%\MORVANE.LOG"
REM MORVANE.CFG is the board's to change: what comes from it is only ever
REM used as a FOR variable or with delayed expansion, never as %...%.
IF EXIST MORVANE.CFG FOR /F "delims=" %%L IN (MORVANE.CFG) DO IF NOT DEFINED BULLETINS SET "BULLETINS=%%~dpL"
SETLOCAL EnableDelayedExpansion
IF DEFINED BULLETINS IF EXIST "!BULLETINS!" SET "LOG=!BULLETINS!MORVANE.LOG"

MORVANE.EXE > NUL 2> MORVANE.ERR
SET STATUS=!ERRORLEVEL!
IF EXIST MORVANE.ERR TYPE MORVANE.ERR

SET "VERDICT=bulletins written"
IF NOT EXIST MORVANE.CFG SET "VERDICT=not set up: no MORVANE.CFG in !CD! (run MORVANE /C there)"
IF !STATUS! NEQ 0 SET "VERDICT=failed; yesterday's bulletins stay"
IF !STATUS!==255 SET "VERDICT=stopped by Ctrl-C, or set-up's input ended; yesterday's bulletins stay"
IF !STATUS!==9009 SET "VERDICT=MORVANE.EXE was not found in !CD! or on the PATH"
IF !STATUS! LSS 0 CALL :CRASHED
REM The program's reason: the last line it wrote, when it ended with its own
REM status.
SET SAID=
IF !STATUS! GTR 0 IF !STATUS! LEQ 255 FOR /F "delims=" %%L IN (MORVANE.ERR) DO SET "SAID=: %%L"
DEL MORVANE.ERR 2>NUL
IF !STATUS! NEQ 0 ECHO morvane ended with status !STATUS!: !VERDICT!
ECHO !DATE! !TIME! status !STATUS!: !VERDICT!!SAID!>>"!LOG!"
EXIT /B !STATUS!

:NOFOLDER
ECHO morvane: cannot change to the board's folder %BOARD%
ECHO %DATE% %TIME% status 3: cannot change to the board's folder %BOARD%>>"%LOG%"
EXIT /B 3

REM A status below 0 is one that Windows gave the program it stopped: its
REM number in hex, and what it most often means.
:CRASHED
SET HEX=
FOR %%S IN (28 24 20 16 12 8 4 0) DO CALL :NIBBLE %%S
SET "MEANING=Windows stopped it"
IF !HEX!==C0000005 SET "MEANING=an access violation: it touched memory that is not its own"
IF !HEX!==C0000139 SET "MEANING=entry point not found: this Windows lacks a function it needs"
IF !HEX!==C000001D SET "MEANING=an illegal instruction: this processor lacks one it uses"
SET "VERDICT=crashed with 0x!HEX! (!MEANING!); yesterday's bulletins stay"
GOTO :EOF

:NIBBLE
SET /A "DIGIT=(STATUS>>%1)&15"
IF !DIGIT!==10 SET DIGIT=A
IF !DIGIT!==11 SET DIGIT=B
IF !DIGIT!==12 SET DIGIT=C
IF !DIGIT!==13 SET DIGIT=D
IF !DIGIT!==14 SET DIGIT=E
IF !DIGIT!==15 SET DIGIT=F
SET HEX=!HEX!!DIGIT!
GOTO :EOF
