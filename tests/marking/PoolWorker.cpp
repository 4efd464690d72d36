// Helper process of the pool's crash tests; placeholder until the crash test lands.
int main() { return 0; }
