# Embedded assets (fonts, pictures) are linked into the program as data.
set(TARVO_ASSET_SOURCES "")
