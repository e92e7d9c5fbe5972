@ECHO OFF
REM The board's nightly event: write the birthday bulletins.
REM MORVANE.EXE sits beside the board in C:\SF, which holds MORVANE.CFG
REM (set up once there with MORVANE /C). The banner goes to NUL; a failure
REM still shows its reason on the screen.
C:
CD \SF
MORVANE.EXE > NUL
IF ERRORLEVEL 255 GOTO BREAK
IF ERRORLEVEL 1 GOTO FAILED
GOTO END
:BREAK
ECHO morvane was stopped; yesterday's bulletins stay.
GOTO END
:FAILED
ECHO morvane failed with a runtime error; yesterday's bulletins stay.
:END
