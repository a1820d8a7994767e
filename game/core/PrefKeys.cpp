// placeholder, replaced by the game core
