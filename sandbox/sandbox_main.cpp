#include "sandbox.h"
int main() {
    return 1;
}
