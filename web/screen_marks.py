"""What the web page's tests wait for on the programs' screens (the C++ harnesses have
tests/screen_marks.h)."""

# brivolox's welcome question, waiting for its Y or N.
WELCOME_QUESTION = "Do you want to continue [Y/N]?"
