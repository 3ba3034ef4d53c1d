// Keeps the front-end library valid while it has no sources of its own.
