@ECHO OFF
REM The board's nightly event: write the birthday bulletins.
REM Run from the directory that holds MORVANE.CFG (set up once with MORVANE /C).
CD /D C:\SF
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
