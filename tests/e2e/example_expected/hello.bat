rem TALV:greeting.
echo Example Project 2.0
rem /TALV:greeting.
pause
