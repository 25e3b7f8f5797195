// Start-up of a .COM program. DOS hands it all free memory, the segment registers equal,
// and SP near the segment's end; the upper halves of the 32-bit registers are unknown.

// A .COM program needs 64 KB; with less it ends at once with 203, before any stack is used.
asm(R"(
  .section .startup, "ax"
  .globl _start
_start:
  cld
  movw %cs, %ax
  movw 2, %bx                 # the segment just past the program's memory block
  subw %ax, %bx
  cmpw $0x1000, %bx
  jb 1f
  movb $0x4a, %ah             # shrink the block to the one segment
  movw $0x1000, %bx
  int $0x21
  movl $0xfffc, %esp
  movl $__bss_start, %edi
  movl $__bss_end, %ecx
  subl %edi, %ecx
  xorl %eax, %eax
  rep stosb
  calll kelvano_dos_construct_globals
  calll kelvano_dos_split_arguments    # argc in EAX, argv in kelvano_dos_argv
  pushl $kelvano_dos_argv
  pushl %eax
  calll main
  movb $0x4c, %ah
  int $0x21
1:
  movw $0x4ccb, %ax
  int $0x21
  .text
)");

using Constructor = void (*)();
extern "C" Constructor __init_array_start[], __init_array_end[];

extern "C" void kelvano_dos_construct_globals() {
  for (Constructor* c = __init_array_start; c != __init_array_end; ++c) (*c)();
}

// main's arguments: the words of the command line in the program segment prefix (at most
// 127 bytes at 81h), split at blanks; argv[0] is empty, as DOS keeps no name there.
constexpr int MostArguments = 64;
extern "C" {
char* kelvano_dos_argv[MostArguments + 2];
char kelvano_dos_tail[128];
char kelvano_dos_no_name[1];

int kelvano_dos_split_arguments() {
  unsigned at = 0x80;
  asm("" : "+r"(at));  // a fixed address that the compiler must not judge as an object
  const char* prefix = reinterpret_cast<const char*>(at);
  const unsigned length = static_cast<unsigned char>(prefix[0]) & 0x7F;
  int argc = 0;
  kelvano_dos_argv[argc++] = kelvano_dos_no_name;
  bool inWord = false;
  for (unsigned i = 0; i < length; ++i) {
    const char c = prefix[1 + i];
    const bool blank = c == ' ' || c == '\t' || c == '\r';
    kelvano_dos_tail[i] = blank ? '\0' : c;
    if (!blank && !inWord && argc <= MostArguments) kelvano_dos_argv[argc++] = &kelvano_dos_tail[i];
    inWord = !blank;
  }
  kelvano_dos_argv[argc] = nullptr;
  return argc;
}
}
