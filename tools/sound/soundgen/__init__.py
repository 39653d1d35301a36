"""Offline generator of the game's sounds: spoken names and numbers, the dot click, the music."""
