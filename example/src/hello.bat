rem TALV:greeting.
echo Example Project 1.0
rem /TALV:greeting.
pause
