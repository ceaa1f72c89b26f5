// Nothing of its own: the target it belongs to parses the Qt headers the tests share once, and
// every test program of its kind reuses that.
