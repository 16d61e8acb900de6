// Planted for the check of the test tree: a socket test outside platform/, never compiled.
