// A library that loads but exports no entry point.
extern "C" int not_the_entry_point() { return 0; }
