// Planted for the check of the test tree: a folder that the sources do not have, never compiled.
