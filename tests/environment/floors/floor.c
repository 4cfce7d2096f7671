/* Reports a constant zero, reading no state, so call order never matters. */
int vz_floor_check(void) { return 0; }
