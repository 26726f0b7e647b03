/*
 * Turns the text opcode maps into the decoder's TOpForm tables once and answers lookups against
 * them. TableBuilder splits each "mnemonic;operands;attributes" entry, maps operand letters to
 * TOperand, turns attributes into attribute bits and a mask of accepted mandatory prefixes,
 * interns the mnemonic as a 1-based index into the tables' shared name list, and packs ModRM size
 * class, immediate size, group, relative and writes bits into a flags word. opTables runs
 * buildTables on its first call and keeps the result in a function-local static. extensionForm,
 * repPrefixForm and hasPlainExtensionForms read it; operandBytes, groupIndex and threeDNowName
 * work from the instruction or the constant tables.
 */
#include "crashreport/toolkit/disasm/DisAsmTables.h"

#include "crashreport/toolkit/disasm/DisAsmExtensions.h"

#include <stdexcept>

namespace {

// Entries: "mnemonic;operands;attributes". An empty entry is an invalid opcode, a lone "-" a
// prefix or escape byte. Mnemonics use "%cc" (condition from the opcode's low bits), "%seg"
// (segment from bits 3..5), "/" (variants for no prefix, 66, F2, F3), "|" (member by
// ModRM.reg; 16 members split memory and register forms), "-" (member by ModRM.rm), ":"
// (register form first, memory form second) and "PS"/"S" (packed or scalar, single or double).
constexpr const char* kOneByte[256] = {
    // 00
    "add;Eb,Gb", "add;Ev,Gv", "add;Gb,Eb", "add;Gv,Ev", "add;AL,Ib", "add;rAX,Iz",
    "push    %seg;;i64", "pop     %seg;;i64", "or;Eb,Gb", "or;Ev,Gv", "or;Gb,Eb", "or;Gv,Ev",
    "or;AL,Ib", "or;rAX,Iz", "push    %seg;;i64", "-",
    // 10
    "adc;Eb,Gb", "adc;Ev,Gv", "adc;Gb,Eb", "adc;Gv,Ev", "adc;AL,Ib", "adc;rAX,Iz",
    "push    %seg;;i64", "pop     %seg;;i64", "sbb;Eb,Gb", "sbb;Ev,Gv", "sbb;Gb,Eb", "sbb;Gv,Ev",
    "sbb;AL,Ib", "sbb;rAX,Iz", "push    %seg;;i64", "pop     %seg;;i64",
    // 20
    "and;Eb,Gb", "and;Ev,Gv", "and;Gb,Eb", "and;Gv,Ev", "and;AL,Ib", "and;rAX,Iz", "-", "daa;;i64",
    "sub;Eb,Gb", "sub;Ev,Gv", "sub;Gb,Eb", "sub;Gv,Ev", "sub;AL,Ib", "sub;rAX,Iz", "-", "das;;i64",
    // 30
    "xor;Eb,Gb", "xor;Ev,Gv", "xor;Gb,Eb", "xor;Gv,Ev", "xor;AL,Ib", "xor;rAX,Iz", "-", "aaa;;i64",
    "cmp;Eb,Gb", "cmp;Ev,Gv", "cmp;Gb,Eb", "cmp;Gv,Ev", "cmp;AL,Ib", "cmp;rAX,Iz", "-", "aas;;i64",
    // 40
    "inc;Zv", "inc;Zv", "inc;Zv", "inc;Zv", "inc;Zv", "inc;Zv", "inc;Zv", "inc;Zv", "dec;Zv",
    "dec;Zv", "dec;Zv", "dec;Zv", "dec;Zv", "dec;Zv", "dec;Zv", "dec;Zv",
    // 50
    "push;Zv;d64", "push;Zv;d64", "push;Zv;d64", "push;Zv;d64", "push;Zv;d64", "push;Zv;d64",
    "push;Zv;d64", "push;Zv;d64", "pop;Zv;d64", "pop;Zv;d64", "pop;Zv;d64", "pop;Zv;d64",
    "pop;Zv;d64", "pop;Zv;d64", "pop;Zv;d64", "pop;Zv;d64",
    // 60
    "pushad/pusha;;i64", "popad/popa;;i64", "bound;Gv,M;i64", "arpl;Ew,Gw", "-", "-", "-", "-",
    "push;Iz;d64", "imul;Gv,Ev,Iz", "push;Ibs;d64", "imul;Gv,Ev,Ibs", "insb", "insd/insw", "outsb",
    "outsd/outsw",
    // 70
    "j%cc;Jb;f64", "j%cc;Jb;f64", "j%cc;Jb;f64", "j%cc;Jb;f64", "j%cc;Jb;f64", "j%cc;Jb;f64",
    "j%cc;Jb;f64", "j%cc;Jb;f64", "j%cc;Jb;f64", "j%cc;Jb;f64", "j%cc;Jb;f64", "j%cc;Jb;f64",
    "j%cc;Jb;f64", "j%cc;Jb;f64", "j%cc;Jb;f64", "j%cc;Jb;f64",
    // 80
    "add|or|adc|sbb|and|sub|xor|cmp;Eb,Ib", "add|or|adc|sbb|and|sub|xor|cmp;Ev,Iz",
    "add|or|adc|sbb|and|sub|xor|cmp;Eb,Ib;i64", "add|or|adc|sbb|and|sub|xor|cmp;Ev,Ibs",
    "test;Eb,Gb", "test;Ev,Gv", "xchg;Eb,Gb", "xchg;Ev,Gv", "mov;Eb,Gb", "mov;Ev,Gv", "mov;Gb,Eb",
    "mov;Gv,Ev", "mov;Ev,Sw", "lea;Gv,M", "mov;Sw,Ew", "pop|||||||;Ev;d64",
    // 90
    "nop///pause", "xchg;Zv,rAX", "xchg;Zv,rAX", "xchg;Zv,rAX", "xchg;Zv,rAX", "xchg;Zv,rAX",
    "xchg;Zv,rAX", "xchg;Zv,rAX", "cwde/cbw", "cdq/cwd", "call;Ap;i64", "wait", "pushfd/pushf;;d64",
    "popfd/popf;;d64", "sahf", "lahf",
    // A0
    "mov;AL,Ob", "mov;rAX,Ov", "mov;Ob,AL", "mov;Ov,rAX", "movsb", "movsd/movsw", "cmpsb",
    "cmpsd/cmpsw", "test;AL,Ib", "test;rAX,Iz", "stosb", "stosd/stosw", "lodsb", "lodsd/lodsw",
    "scasb", "scasd/scasw",
    // B0
    "mov;Zb,Ib", "mov;Zb,Ib", "mov;Zb,Ib", "mov;Zb,Ib", "mov;Zb,Ib", "mov;Zb,Ib", "mov;Zb,Ib",
    "mov;Zb,Ib", "mov;Zv,Iv", "mov;Zv,Iv", "mov;Zv,Iv", "mov;Zv,Iv", "mov;Zv,Iv", "mov;Zv,Iv",
    "mov;Zv,Iv", "mov;Zv,Iv",
    // C0
    "rol|ror|rcl|rcr|shl|shr|sal|sar;Eb,Ib", "rol|ror|rcl|rcr|shl|shr|sal|sar;Ev,Ib", "ret;Iw;f64",
    "ret;;f64", "les;Gv,Mp;i64", "lds;Gv,Mp;i64", "mov|||||||;Eb,Ib", "mov|||||||;Ev,Iz",
    "enter;Iw,Ib;d64", "leave;;d64", "retf;Iw", "retf", "int     3", "int;Ib", "into;;i64",
    "iretd/iret",
    // D0
    "rol|ror|rcl|rcr|shl|shr|sal|sar;Eb,One", "rol|ror|rcl|rcr|shl|shr|sal|sar;Ev,One",
    "rol|ror|rcl|rcr|shl|shr|sal|sar;Eb,CL", "rol|ror|rcl|rcr|shl|shr|sal|sar;Ev,CL", "aam;Ib;i64",
    "aad;Ib;i64", "salc;;i64", "xlat", "x87", "x87", "x87", "x87", "x87", "x87", "x87", "x87",
    // E0
    "loopne;Jb;f64", "loope;Jb;f64", "loop;Jb;f64", "jecxz;Jb;f64", "in;AL,Ib", "in;rAX,Ib",
    "out;Ib,AL", "out;Ib,rAX", "call;Jz;f64", "jmp;Jz;f64", "jmp;Ap;i64", "jmp;Jb;f64", "in;AL,DX",
    "in;rAX,DX", "out;DX,AL", "out;DX,rAX",
    // F0
    "-", "int01", "-", "-", "hlt", "cmc", "group", "group", "clc", "stc", "cli", "sti", "cld",
    "std", "inc|dec||||||;Eb", "inc|dec|call|call|jmp|jmp|push|;Ev"};

// Indexed by the byte after 0F; an empty string is an undefined opcode. A '/' name lines up with
// the prefix order none, 66, F2, F3, so "movups/movupd/movsd/movss" gives movss under F3. In
// "movhlPS:movlPS/..." the register form without prefix is movhlPS.
constexpr const char* kTwoByte[256] = {
    // 0F 00
    "sldt|str|lldt|ltr|verr|verw||;Ew", "sgdt|sidt|lgdt|lidt|smsw||lmsw|invlpg;Ev", "lar;Gv,Ew",
    "lsl;Gv,Ew", "", "syscall", "clts", "sysret", "invd", "wbinvd", "", "ud2;;o64", "",
    "prefetch|prefetchw|prefetchwt1|prefetch|prefetch|prefetch|prefetch|prefetch;M", "femms",
    "3dnow;Pm,Qm",
    // 0F 10
    "movups/movupd/movsd/movss;Vo,Ws;pfxNODS", "movups/movupd/movsd/movss;Ws,Vo;pfxNODS",
    "movhlPS:movlPS/movlPS/movddup/movsldup;Vo,Wo;pfxNODS", "movlPS;M,Vo;pfxNO",
    "unpcklPS;Vo,Wo;pfxNO", "unpckhPS;Vo,Wo;pfxNO", "movlhPS:movhPS/movhPS//movshdup;Vo,Wo;pfxNOS",
    "movhPS;M,Vo;pfxNO",
    "nop:prefetchnta|nop:prefetcht0|nop:prefetcht1|nop:prefetcht2|nop|nop|nop|nop;Ev", "nop;Ev",
    "nop;Ev", "nop;Ev", "nop;Ev", "nop;Ev", "nop;Ev", "nop;Ev",
    // 0F 20
    "mov;Ev,Cd;reg", "mov;Ev,Dd;reg", "mov;Cd,Ev;reg", "mov;Dd,Ev;reg", "", "", "", "",
    "movaPS;Vo,Wo;pfxNO", "movaPS;Wo,Vo;pfxNO", "cvtPi2PS;Vo,Qm;pfxNODS", "movntPS;M,Vo;pfxNODS",
    "cvttPS2Pi;Pm,Ws;pfxNODS", "cvtPS2Pi;Pm,Ws;pfxNODS", "ucomisS;Vo,Ws;pfxNO",
    "comisS;Vo,Ws;pfxNO",
    // 0F 30
    "wrmsr", "rdtsc", "rdmsr", "rdpmc", "sysenter", "sysexit", "", "getsec", "", "", "", "", "", "",
    "", "",
    // 0F 40
    "cmov%cc;Gv,Ev", "cmov%cc;Gv,Ev", "cmov%cc;Gv,Ev", "cmov%cc;Gv,Ev", "cmov%cc;Gv,Ev",
    "cmov%cc;Gv,Ev", "cmov%cc;Gv,Ev", "cmov%cc;Gv,Ev", "cmov%cc;Gv,Ev", "cmov%cc;Gv,Ev",
    "cmov%cc;Gv,Ev", "cmov%cc;Gv,Ev", "cmov%cc;Gv,Ev", "cmov%cc;Gv,Ev", "cmov%cc;Gv,Ev",
    "cmov%cc;Gv,Ev",
    // 0F 50
    "movmskPS;Gd,Uo;pfxNO", "sqrtPS;Vo,Ws;pfxNODS", "rsqrtPS;Vo,Ws;pfxNS", "rcpPS;Vo,Ws;pfxNS",
    "andPS;Vo,Wo;pfxNO", "andnPS;Vo,Wo;pfxNO", "orPS;Vo,Wo;pfxNO", "xorPS;Vo,Wo;pfxNO",
    "addPS;Vo,Ws;pfxNODS", "mulPS;Vo,Ws;pfxNODS",
    "cvtps2pd/cvtpd2ps/cvtsd2ss/cvtss2sd;Vo,Ws;pfxNODS",
    "cvtdq2ps/cvtps2dq//cvttps2dq;Vo,Wo;pfxNOS", "subPS;Vo,Ws;pfxNODS", "minPS;Vo,Ws;pfxNODS",
    "divPS;Vo,Ws;pfxNODS", "maxPS;Vo,Ws;pfxNODS",
    // 0F 60
    "punpcklbw;Pq,Qq;pfxNO", "punpcklwd;Pq,Qq;pfxNO", "punpckldq;Pq,Qq;pfxNO",
    "packsswb;Pq,Qq;pfxNO", "pcmpgtb;Pq,Qq;pfxNO", "pcmpgtw;Pq,Qq;pfxNO", "pcmpgtd;Pq,Qq;pfxNO",
    "packuswb;Pq,Qq;pfxNO", "punpckhbw;Pq,Qq;pfxNO", "punpckhwd;Pq,Qq;pfxNO",
    "punpckhdq;Pq,Qq;pfxNO", "packssdw;Pq,Qq;pfxNO", "/punpcklqdq;Pq,Qq;pfxO",
    "/punpckhqdq;Pq,Qq;pfxO", "movd#movq;Pq,Ey;pfxNO", "movq/movdqa//movdqu;Pq,Qq;pfxNOS",
    // 0F 70
    "pshufw/pshufd/pshuflw/pshufhw;Pq,Qq,Ib;pfxNODS", "||psrlw||psraw||psllw|;Nq,Ib;pfxNO",
    "||psrld||psrad||pslld|;Nq,Ib;pfxNO", "||psrlq|psrldq|||psllq|pslldq;Nq,Ib;pfxNO",
    "pcmpeqb;Pq,Qq;pfxNO", "pcmpeqw;Pq,Qq;pfxNO", "pcmpeqd;Pq,Qq;pfxNO", "emms;pfxN", "", "", "",
    "", "/haddpd/haddps;Vo,Wo;pfxOD", "/hsubpd/hsubps;Vo,Wo;pfxOD",
    "movd#movq/movd#movq//movq;Ey,Pq;pfxNOS", "movq/movdqa//movdqu;Qq,Pq;pfxNOS",
    // 0F 80
    "j%cc;Jz;f64", "j%cc;Jz;f64", "j%cc;Jz;f64", "j%cc;Jz;f64", "j%cc;Jz;f64", "j%cc;Jz;f64",
    "j%cc;Jz;f64", "j%cc;Jz;f64", "j%cc;Jz;f64", "j%cc;Jz;f64", "j%cc;Jz;f64", "j%cc;Jz;f64",
    "j%cc;Jz;f64", "j%cc;Jz;f64", "j%cc;Jz;f64", "j%cc;Jz;f64",
    // 0F 90
    "set%cc;Eb", "set%cc;Eb", "set%cc;Eb", "set%cc;Eb", "set%cc;Eb", "set%cc;Eb", "set%cc;Eb",
    "set%cc;Eb", "set%cc;Eb", "set%cc;Eb", "set%cc;Eb", "set%cc;Eb", "set%cc;Eb", "set%cc;Eb",
    "set%cc;Eb", "set%cc;Eb",
    // 0F A0
    "push    %seg;;d64", "pop     %seg;;d64", "cpuid", "bt;Ev,Gv", "shld;Ev,Gv,Ib", "shld;Ev,Gv,CL",
    "", "", "push    %seg;;d64", "pop     %seg;;d64", "rsm", "bts;Ev,Gv", "shrd;Ev,Gv,Ib",
    "shrd;Ev,Gv,CL", "fxsave|fxrstor|ldmxcsr|stmxcsr|xsave|xrstor|xsaveopt|clflush;M", "imul;Gv,Ev",
    // 0F B0
    "cmpxchg;Eb,Gb", "cmpxchg;Ev,Gv", "lss;Gv,Mp", "btr;Ev,Gv", "lfs;Gv,Mp", "lgs;Gv,Mp",
    "movzx;Gv,Eb", "movzx;Gv,Ew", "///popcnt;Gv,Ev", "", "||||bt|bts|btr|btc;Ev,Ib", "btc;Ev,Gv",
    "bsf///tzcnt;Gv,Ev", "bsr///lzcnt;Gv,Ev", "movsx;Gv,Eb", "movsx;Gv,Ew",
    // 0F C0
    "xadd;Eb,Gb", "xadd;Ev,Gv", "cmpPS;Vo,Ws,Ib;pfxNODS", "movnti;M,Gy;pfxN",
    "pinsrw;Pq,Ed,Ib;pfxNO", "pextrw;Gd,Nq,Ib;pfxNO", "shufPS;Vo,Wo,Ib;pfxNO",
    "|cmpxchg8b||||||;Eq", "bswap;Zv", "bswap;Zv", "bswap;Zv", "bswap;Zv", "bswap;Zv", "bswap;Zv",
    "bswap;Zv", "bswap;Zv",
    // 0F D0
    "/addsubpd/addsubps;Vo,Wo;pfxOD", "psrlw;Pq,Qq;pfxNO", "psrld;Pq,Qq;pfxNO", "psrlq;Pq,Qq;pfxNO",
    "paddq;Pq,Qq;pfxNO", "pmullw;Pq,Qq;pfxNO", "/movq/movdq2q/movq2dq;Wq,Vo;pfxODS",
    "pmovmskb;Gd,Nq;pfxNODS", "psubusb;Pq,Qq;pfxNO", "psubusw;Pq,Qq;pfxNO", "pminub;Pq,Qq;pfxNO",
    "pand;Pq,Qq;pfxNO", "paddusb;Pq,Qq;pfxNO", "paddusw;Pq,Qq;pfxNO", "pmaxub;Pq,Qq;pfxNO",
    "pandn;Pq,Qq;pfxNO",
    // 0F E0
    "pavgb;Pq,Qq;pfxNO", "psraw;Pq,Qq;pfxNO", "psrad;Pq,Qq;pfxNO", "pavgw;Pq,Qq;pfxNO",
    "pmulhuw;Pq,Qq;pfxNO", "pmulhw;Pq,Qq;pfxNO", "/cvttpd2dq/cvtpd2dq/cvtdq2pd;Vo,Wo;pfxODS",
    "movntq/movntdq;M,Pq;pfxNO", "psubsb;Pq,Qq;pfxNO", "psubsw;Pq,Qq;pfxNO", "pminsw;Pq,Qq;pfxNO",
    "por;Pq,Qq;pfxNO", "paddsb;Pq,Qq;pfxNO", "paddsw;Pq,Qq;pfxNO", "pmaxsw;Pq,Qq;pfxNO",
    "pxor;Pq,Qq;pfxNO",
    // 0F F0
    "//lddqu;Vo,M;pfxD", "psllw;Pq,Qq;pfxNO", "pslld;Pq,Qq;pfxNO", "psllq;Pq,Qq;pfxNO",
    "pmuludq;Pq,Qq;pfxNO", "pmaddwd;Pq,Qq;pfxNO", "psadbw;Pq,Qq;pfxNO",
    "maskmovq/maskmovdqu;Pq,Nq;pfxNO", "psubb;Pq,Qq;pfxNO", "psubw;Pq,Qq;pfxNO",
    "psubd;Pq,Qq;pfxNO", "psubq;Pq,Qq;pfxNO", "paddb;Pq,Qq;pfxNO", "paddw;Pq,Qq;pfxNO",
    "paddd;Pq,Qq;pfxNO", ""};

// Group table: F6, F7, then the x87 escapes D8..DF. Memory forms give the operand sizes;
// register forms their operands. The x87 mnemonics carry their 16 members in the entry.
struct GroupText {
    // The same text is passed to every memory and register form of the group, so all its forms
    // share one mnemonic index naming the whole member list.
    const char* mnemonic;
    // Operand text for the memory form whose ModRM.reg equals the index; nullptr makes that form
    // empty through groupForm, while "" gives a named form with no operands.
    const char* memory[8];
    // The same for the register forms, with the same nullptr and "" rules.
    const char* registers[8];
};

// Row order must match groupIndex: row 0 is F6, row 1 F7, rows 2..9 D8..DF, so opcode DC lands in
// row 6 (2 + 0xDC - 0xD8).
constexpr GroupText kGroups[10] = {
    {"test|test|not|neg|mul|imul|div|idiv",
     {"Eb,Ib", "Eb,Ib", "Eb", "Eb", "Eb", "Eb", "Eb", "Eb"},
     {"Eb,Ib", "Eb,Ib", "Eb", "Eb", "Eb", "Eb", "Eb", "Eb"}},
    {"test|test|not|neg|mul|imul|div|idiv",
     {"Ev,Iz", "Ev,Iz", "Ev", "Ev", "Ev", "Ev", "Ev", "Ev"},
     {"Ev,Iz", "Ev,Iz", "Ev", "Ev", "Ev", "Ev", "Ev", "Ev"}},
    {"add|mul|com|comp|sub|subr|div|divr|add|mul|com|comp|sub|subr|div|divr",
     {"Ed", "Ed", "Ed", "Ed", "Ed", "Ed", "Ed", "Ed"},
     {"ST0,STi", "ST0,STi", "STi", "STi", "ST0,STi", "ST0,STi", "ST0,STi", "ST0,STi"}},
    {"ld||st|stp|ldenv|ldcw|nstenv|nstcw|ld|xch|nop-|stp1|chs-abs---tst-xam-|ld1-ldl2t-ldl2e-"
     "ldpi-ldlg2-ldln2-ldz-|2xm1-yl2x-ptan-patan-xtract-prem1-decstp-incstp|prem-yl2xp1-sqrt-"
     "sincos-rndint-scale-sin-cos",
     {"Ed", nullptr, "Ed", "Ed", "M", "Ew", "M", "Ew"},
     {"STi", "STi", "", "STi", "", "", "", ""}},
    {"iadd|imul|icom|icomp|isub|isubr|idiv|idivr|cmovb|cmove|cmovbe|cmovu||-ucompp||",
     {"Ed", "Ed", "Ed", "Ed", "Ed", "Ed", "Ed", "Ed"},
     {"ST0,STi", "ST0,STi", "ST0,STi", "ST0,STi", nullptr, "", nullptr, nullptr}},
    {"ild|isttp|ist|istp||ld||stp|cmovnb|cmovne|cmovnbe|cmovnu|neni-ndisi-nclex-ninit-nsetpm---"
     "|ucomi|comi|",
     {"Ed", "Ed", "Ed", "Ed", nullptr, "Et", nullptr, "Et"},
     {"ST0,STi", "ST0,STi", "ST0,STi", "ST0,STi", "", "ST0,STi", "ST0,STi", nullptr}},
    {"add|mul|com|comp|sub|subr|div|divr|add|mul|com2|comp3|subr|sub|divr|div",
     {"Eq", "Eq", "Eq", "Eq", "Eq", "Eq", "Eq", "Eq"},
     {"STi,ST0", "STi,ST0", "STi", "STi", "STi,ST0", "STi,ST0", "STi,ST0", "STi,ST0"}},
    {"ld|isttp|st|stp|rstor||nsave|nstsw|free|xch4|st|stp|ucom|ucomp||",
     {"Eq", "Eq", "Eq", "Eq", "M", nullptr, "M", "Ew"},
     {"STi", "STi", "STi", "STi", "STi", "STi", nullptr, nullptr}},
    {"iadd|imul|icom|icomp|isub|isubr|idiv|idivr|addp|mulp|comp5|-compp|subrp|subp|divrp|divp",
     {"Ew", "Ew", "Ew", "Ew", "Ew", "Ew", "Ew", "Ew"},
     {"STi,ST0", "STi,ST0", "STi", "", "STi,ST0", "STi,ST0", "STi,ST0", "STi,ST0"}},
    {"ild|isttp|ist|istp|bld|ild|bstp|istp|freep|xch7|stp8|stp9|nstsw-|ucomip|comip|",
     {"Ew", "Ew", "Ew", "Ew", "Et", "Eq", "Et", "Eq"},
     {"STi", "STi", "STi", "STi", "AX", "ST0,STi", "ST0,STi", nullptr}},
};

// The scalar conversions take a general register, movq/movdq2q/movq2dq mix the classes, and
// pmovmskb ignores the prefix.
struct RepText {
    std::uint8_t opcode;
    // The raw F2 or F3 byte, compared as it stands by repPrefixForm.
    std::uint8_t prefix;
    const char* entry;
};

// Each opcode and prefix pair appears once; repPrefixForm returns the first match, so a repeated
// pair would never be reached. Example: 0x2C with F3 yields "cvttPS2Pi;Gy,Ws", whose Gy
// destination operandBytes sizes as 8 under a 64-bit operand size and 4 otherwise.
constexpr RepText kRepForms[11] = {
    {0x2A, 0xF2, "cvtPi2PS;Vo,Ey"},
    {0x2A, 0xF3, "cvtPi2PS;Vo,Ey"},
    {0x2C, 0xF2, "cvttPS2Pi;Gy,Ws"},
    {0x2C, 0xF3, "cvttPS2Pi;Gy,Ws"},
    {0x2D, 0xF2, "cvtPS2Pi;Gy,Ws"},
    {0x2D, 0xF3, "cvtPS2Pi;Gy,Ws"},
    {0x7E, 0xF3, "movd/movd//movq;Vo,Wq"},
    {0xD6, 0xF2, "/movq/movdq2q/movq2dq;Pm,Uo"},
    {0xD6, 0xF3, "/movq/movdq2q/movq2dq;Vo,Qm;reg"},
    {0xD7, 0xF2, "pmovmskb;Gd,Qm;reg"},
    {0xD7, 0xF3, "pmovmskb;Gd,Qm;reg"},
};

struct ThreeDNow {
    // The byte that follows the operands and names the operation.
    std::uint8_t suffix;
    const char* name;
};

// Searched linearly by threeDNowName, so the order of rows does not matter.
constexpr ThreeDNow kThreeDNow[] = {
    {0x0C, "pi2fw"},    {0x0D, "pi2fd"},   {0x1C, "pf2iw"},   {0x1D, "pf2id"},   {0x8A, "pfnacc"},
    {0x8E, "pfpnacc"},  {0x90, "pfcmpge"}, {0x94, "pfmin"},   {0x96, "pfrcp"},   {0x97, "pfrsqrt"},
    {0x9A, "pfsub"},    {0x9E, "pfadd"},   {0xA0, "pfcmpgt"}, {0xA4, "pfmax"},   {0xA6, "pfrcpit1"},
    {0xA7, "pfrsqit1"}, {0xAA, "pfsubr"},  {0xAE, "pfacc"},   {0xB0, "pfcmpeq"}, {0xB4, "pfmul"},
    {0xB6, "pfrcpit2"}, {0xB7, "pmulhrw"}, {0xBB, "pswapd"},  {0xBF, "pavgusb"},
};

struct OperandName {
    std::string_view name;
    TOperand kind;
};

// Names are compared exactly and case-sensitively, so "Ib" and "Ibs" or "Pq" and "Pm" stay
// distinct kinds.
constexpr OperandName kOperandNames[] = {
    {"Eb", TOperand::Eb},   {"Ew", TOperand::Ew},   {"Ed", TOperand::Ed},   {"Ev", TOperand::Ev},
    {"Ey", TOperand::Ey},   {"Eq", TOperand::Eq},   {"Et", TOperand::Et},   {"Eo", TOperand::Eo},
    {"M", TOperand::M},     {"Mp", TOperand::Mp},   {"Ebd", TOperand::Ebd}, {"Ewd", TOperand::Ewd},
    {"Gb", TOperand::Gb},   {"Gw", TOperand::Gw},   {"Gd", TOperand::Gd},   {"Gv", TOperand::Gv},
    {"Gy", TOperand::Gy},   {"Sw", TOperand::Sw},   {"Cd", TOperand::Cd},   {"Dd", TOperand::Dd},
    {"Ib", TOperand::Ib},   {"Ibs", TOperand::Ibs}, {"Iw", TOperand::Iw},   {"Iz", TOperand::Iz},
    {"Iv", TOperand::Iv},   {"Jb", TOperand::Jb},   {"Jz", TOperand::Jz},   {"Ap", TOperand::Ap},
    {"Ob", TOperand::Ob},   {"Ov", TOperand::Ov},   {"AL", TOperand::AL},   {"AX", TOperand::AX},
    {"rAX", TOperand::rAX}, {"CL", TOperand::CL},   {"DX", TOperand::DX},   {"One", TOperand::One},
    {"Zb", TOperand::Zb},   {"Zv", TOperand::Zv},   {"Pq", TOperand::Pq},   {"Qq", TOperand::Qq},
    {"Nq", TOperand::Nq},   {"Pm", TOperand::Pm},   {"Qm", TOperand::Qm},   {"Vo", TOperand::Vo},
    {"Wo", TOperand::Wo},   {"Ws", TOperand::Ws},   {"Uo", TOperand::Uo},   {"Wb", TOperand::Wb},
    {"Ww", TOperand::Ww},   {"Wd", TOperand::Wd},   {"Wq", TOperand::Wq},   {"Wh", TOperand::Wh},
    {"Wf", TOperand::Wf},   {"We", TOperand::We},   {"Wy", TOperand::Wy},   {"X0", TOperand::X0},
    {"Hx", TOperand::Hx},   {"Vh", TOperand::Vh},   {"Hh", TOperand::Hh},   {"Lx", TOperand::Lx},
    {"By", TOperand::By},   {"Kr", TOperand::Kr},   {"Km", TOperand::Km},   {"Kk", TOperand::Kk},
    {"Kh", TOperand::Kh},   {"ST0", TOperand::ST0}, {"STi", TOperand::STi},
};

// Linear exact comparison; unknown or empty text gives None, so a misspelt operand in an entry is
// dropped without error.
TOperand operandOf(std::string_view name) {
    for (const OperandName& entry : kOperandNames) {
        if (entry.name == name) {
            return entry.kind;
        }
    }
    return TOperand::None;
}

// True when the operand lives in the ModRM byte: the reg-field kinds listed plus STi, or any kind
// isRmOperand accepts. Kinds taken from VEX.vvvv (Hx, Hh, By, Kh), from the immediate (Lx) or
// fixed registers do not count, so an entry with only those gets no ModRM class.
bool usesModRM(TOperand op) {
    switch (op) {
    case TOperand::Gb:
    case TOperand::Gw:
    case TOperand::Gd:
    case TOperand::Gv:
    case TOperand::Gy:
    case TOperand::Sw:
    case TOperand::Cd:
    case TOperand::Dd:
    case TOperand::Pq:
    case TOperand::Pm:
    case TOperand::Vo:
    case TOperand::Vh:
    case TOperand::Kr:
    case TOperand::STi:
        return true;
    default:
        return isRmOperand(op);
    }
}

// Size class of the ModRM operand for the flags word: 2 byte .. 7 oword, 4 for the rest.
std::uint16_t modRMSizeClass(const TOperand (&ops)[4]) {
    // A default TInstruction stands for the unprefixed case: operandSize 4, no 66, F2 or F3, no
    // VEX, register form; so Ev counts 4 bytes, Pq 8 and Wo 16.
    const TInstruction plain;
    // Only the first rm operand decides. "movaPS;Vo,Wo": Wo is 16 bytes, class 7; "add;Eb,Gb": Eb
    // is 1 byte, class 2; the memory-only M has size 0 and so falls to class 4.
    for (TOperand op : ops) {
        if (!isRmOperand(op)) {
            continue;
        }
        switch (operandBytes(op, plain)) {
        case 1:
            return 2;
        case 2:
            return 3;
        case 8:
            return 5;
        case 10:
            return 6;
        case 16:
            return 7;
        default:
            return 4;
        }
    }
    return 4;
}

// Immediate size code: 1 for byte-sized kinds (Lx too, since its register sits in an immediate
// byte), 2 for a word, 3 for operand-sized, 0 for none. With several, the last listed sets the
// value, so enter's "Iw,Ib" yields 1.
std::uint16_t immediateBits(const TOperand (&ops)[4]) {
    std::uint16_t bits = 0;
    for (TOperand op : ops) {
        if (op == TOperand::Ib || op == TOperand::Ibs || op == TOperand::Jb || op == TOperand::Lx) {
            bits = 1;
        } else if (op == TOperand::Iw) {
            bits = 2;
        } else if (op == TOperand::Iz || op == TOperand::Iv || op == TOperand::Jz) {
            bits = 3;
        }
    }
    return bits;
}

// Matches by prefix, so any mnemonic text that begins with a listed name counts as not writing its
// first operand: "int" covers "int     3", "int01" and "into", and "j%cc" matches the raw table
// text before the condition is substituted.
bool readsOnly(std::string_view mnemonic) {
    for (std::string_view name :
         {"cmp", "test", "push", "jmp", "call", "out", "nop", "comis", "ucomis", "prefetch", "ret",
          "j%cc", "int", "loop", "jecxz", "enter", "bound", "arpl", "verr"}) {
        if (mnemonic.starts_with(name)) {
            return true;
        }
    }
    // Compared exactly because bts, btr and btc begin with "bt" and do write.
    return mnemonic == "bt";
}

// Parses entries into TOpForm and interns mnemonics into the TOpTables it was given; it holds only
// a reference, so those tables must outlive the builder.
class TableBuilder {
public:
    explicit TableBuilder(TOpTables& tables) : tables_(tables) {}

    // Splits at the first two semicolons: "push;Zv;d64" gives mnemonic "push", operands "Zv",
    // attributes "d64"; "wait" has no semicolon and yields only a mnemonic. Empty or "-" give a
    // default form with mnemonic index 0.
    TOpForm parse(std::string_view entry) {
        if (entry.empty() || entry == "-") {
            return {};
        }
        const std::size_t semi1 = entry.find(';');
        const std::string_view mnemonic = entry.substr(0, semi1);
        std::string_view operands;
        std::string_view attributes;
        if (semi1 != std::string_view::npos) {
            const std::size_t semi2 = entry.find(';', semi1 + 1);
            // Without a second semicolon, semi2 - semi1 - 1 wraps to a huge count, which substr
            // clamps to the end of the text.
            operands = entry.substr(semi1 + 1, semi2 - semi1 - 1);
            if (semi2 != std::string_view::npos) {
                attributes = entry.substr(semi2 + 1);
            }
        }
        return parse(mnemonic, operands, attributes);
    }

    // Operands are parsed first because flagsFor reads them; attrs is assigned before flagsFor
    // because flagsFor ORs kMemoryOnly and kRegisterOnly into it, which a later assignment would
    // erase.
    TOpForm parse(std::string_view mnemonic, std::string_view operands,
                  std::string_view attributes) {
        TOpForm form;
        parseOperands(operands, form);
        form.attrs = parseAttributes(attributes);
        form.prefixes = parsePrefixMask(attributes);
        form.mnemonic = mnemonicIndex(mnemonic);
        // A '/', '|', ':' or '#' means the stored text is a set of variants rather than one name,
        // and kChosenName records that.
        if (mnemonic.find_first_of("/|:#") != std::string_view::npos) {
            form.attrs |= kChosenName;
        }
        form.flags = flagsFor(form, mnemonic);
        return form;
    }

    // Returns the 1-based position in tables_.mnemonics, reusing the slot of an equal earlier
    // name; 0 stands for no name and for "3dnow", whose name comes from the suffix byte. The
    // search is linear over all names so far. A full list throws std::logic_error, which leaves
    // opTables' first call.
    std::uint16_t mnemonicIndex(std::string_view mnemonic) {
        if (mnemonic.empty() || mnemonic == "3dnow") {
            return 0;
        }
        for (int i = 0; i < tables_.mnemonicCount; ++i) {
            if (tables_.mnemonics[i] == mnemonic) {
                return static_cast<std::uint16_t>(i + 1);
            }
        }
        if (tables_.mnemonicCount == static_cast<int>(std::size(tables_.mnemonics))) {
            throw std::logic_error("mnemonic list full");
        }
        tables_.mnemonics[tables_.mnemonicCount++] = mnemonic;
        return static_cast<std::uint16_t>(tables_.mnemonicCount);
    }

private:
    // Splits on commas into at most four slots; text past the fourth operand is ignored, and empty
    // text leaves every slot as it was.
    static void parseOperands(std::string_view text, TOpForm& form) {
        int n = 0;
        while (!text.empty() && n < 4) {
            const std::size_t comma = text.find(',');
            form.ops[n++] = operandOf(text.substr(0, comma));
            text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        }
    }

    // Each attribute is found as a substring anywhere in the text, so a new attribute name must
    // not contain an existing one such as "reg" or "vo".
    static std::uint16_t parseAttributes(std::string_view text) {
        std::uint16_t attrs = 0;
        if (text.find("i64") != std::string_view::npos)
            attrs |= kInvalid64;
        if (text.find("d64") != std::string_view::npos)
            attrs |= kDefault64;
        if (text.find("f64") != std::string_view::npos)
            attrs |= kForce64;
        if (text.find("o64") != std::string_view::npos)
            attrs |= kOnly64;
        if (text.find("reg") != std::string_view::npos)
            attrs |= kRegisterOnly;
        if (text.find("mem") != std::string_view::npos)
            attrs |= kMemoryOnly;
        if (text.find("vo") != std::string_view::npos)
            attrs |= kVexOnly;
        if (text.find("nv") != std::string_view::npos)
            attrs |= kNoVex;
        if (text.find("nh") != std::string_view::npos)
            attrs |= kNoVexRegister;
        return attrs;
    }

    // Which mandatory prefixes an SSE-era opcode accepts: N none, O 66, D F2, S F3.
    static std::uint8_t parsePrefixMask(std::string_view text) {
        // Without "pfx" the form accepts any prefix state. Otherwise each character after "pfx"
        // adds its bit and other characters add none: "pfxNO" accepts no prefix or 66 only,
        // excluding F2 and F3; "pfx" with nothing after gives mask 0, which matches() never
        // accepts.
        const std::size_t at = text.find("pfx");
        if (at == std::string_view::npos) {
            return kAnyPrefix;
        }
        std::uint8_t mask = 0;
        for (char c : text.substr(at + 3)) {
            mask |= static_cast<std::uint8_t>(c == 'N'   ? kPrefixNone
                                              : c == 'O' ? kPrefix66
                                              : c == 'D' ? kPrefixF2
                                              : c == 'S' ? kPrefixF3
                                                         : 0);
        }
        return mask;
    }

    // Besides building the flags word, widens form.attrs: an M or Mp operand makes the form
    // memory-only, a Uo or Nq operand register-only.
    static std::uint16_t flagsFor(TOpForm& form, std::string_view mnemonic) {
        std::uint16_t flags = 0;
        bool modRM = false;
        for (TOperand op : form.ops) {
            modRM = modRM || usesModRM(op);
            if (op == TOperand::M || op == TOperand::Mp) {
                form.attrs |= kMemoryOnly;
            }
            if (op == TOperand::Uo || op == TOperand::Nq) {
                form.attrs |= kRegisterOnly;
            }
        }
        if (modRM) {
            // modRMSizeClass yields 2..7, so this field stays 0 only for forms with no ModRM
            // operand, and the value 1 that buildTables uses as its group marker is never produced
            // here.
            flags |= modRMSizeClass(form.ops) << kModRMKindShift;
        }
        if (mnemonic.find('|') != std::string_view::npos) {
            flags |= kGroupFlag;
        }
        flags |= immediateBits(form.ops) << kImmShift;
        // A relative branch is recognised only from the first operand, as in "call;Jz" or
        // "loop;Jb".
        if (form.ops[0] == TOperand::Jb || form.ops[0] == TOperand::Jz) {
            flags |= kRelativeFlag;
        }
        // "add;Eb,Gb" gets the writes bit, "cmp;Eb,Gb" does not, and an entry without operands
        // such as "ret" never does.
        if (form.ops[0] != TOperand::None && !readsOnly(mnemonic)) {
            flags |= 1 << kWritesShift;
        }
        return flags;
    }

    TOpTables& tables_;
};

// The entry is parsed like a table entry, then the selector's space-separated words fill the match
// fields. Fields no word names keep TExtensionForm's defaults, and matches() treats a negative
// field as "any".
TExtensionForm parseExtension(TableBuilder& builder, const TExtensionText& text) {
    TExtensionForm e;
    e.map = text.map;
    e.opcode = text.opcode;
    e.form = builder.parse(text.entry);
    std::string_view selector = text.selector;
    while (!selector.empty()) {
        const std::size_t blank = selector.find(' ');
        const std::string_view word = selector.substr(0, blank);
        // matches() only tells mod 3 from everything else, so this 0 simply means a memory form.
        if (word == "m") {
            e.mod = 0;
        } else if (word == "r") {
            e.mod = 3;
        } else if (word.starts_with("/")) {
            // Only the single digit after "/", "rm" or "w" is read, so "/7" and "rm3" work but
            // two-digit values cannot be written.
            e.reg = static_cast<std::int8_t>(word[1] - '0');
        } else if (word.starts_with("rm")) {
            e.rm = static_cast<std::int8_t>(word[2] - '0');
        } else if (word.starts_with("w")) {
            e.w = static_cast<std::int8_t>(word[1] - '0');
        }
        selector =
            blank == std::string_view::npos ? std::string_view() : selector.substr(blank + 1);
    }
    const bool threeByteMap = e.map >= 2;
    // "vo" forces a VEX encoding (1); "nv", or a one-byte or 0F map, forces none (0); a 0F 38 or
    // 0F 3A entry without either accepts both (-1).
    e.vex = (e.form.attrs & kVexOnly) ? 1 : (e.form.attrs & kNoVex) || !threeByteMap ? 0 : -1;
    return e;
}

// Forms for one map and opcode are stored contiguously: extensionStart[map][op] is where they
// begin and the next slot's start, or extensionStart[map][256] after opcode FF, is where they end.
// Within a slot they keep extensionTexts' order, and extensionForm returns the first match, so
// narrower selectors have to be listed before wider ones. Starts are 16-bit, so the total count
// must fit in 16 bits.
void buildExtensions(TableBuilder& builder, TOpTables& t) {
    for (std::uint8_t map = 0; map < 4; ++map) {
        for (int op = 0; op < 256; ++op) {
            t.extensionStart[map][op] = static_cast<std::uint16_t>(t.extensions.size());
            for (const TExtensionText& text : extensionTexts()) {
                if (text.map == map && text.opcode == op) {
                    t.extensions.push_back(parseExtension(builder, text));
                    // Set when the slot has any form usable without VEX (vex 0 or -1);
                    // hasPlainExtensionForms reads it.
                    t.plainExtensions[map][op] |= t.extensions.back().vex != 1;
                }
            }
        }
        t.extensionStart[map][256] = static_cast<std::uint16_t>(t.extensions.size());
    }
}

// A null operand text gives an empty form; an empty string still gives a named form with no
// operands.
TOpForm groupForm(TableBuilder& builder, const char* mnemonic, const char* operands) {
    return operands ? builder.parse(mnemonic, operands, {}) : TOpForm{};
}

// The plain maps are parsed first and the group, 0F 0F and extension data then overwrite or add to
// them, so moving the overrides above the first loop would lose them.
void buildTables(TOpTables& t) {
    TableBuilder builder(t);
    for (int i = 0; i < 256; ++i) {
        t.oneByte[i] = builder.parse(kOneByte[i]);
        t.twoByte[i] = builder.parse(kTwoByte[i]);
    }
    for (std::size_t i = 0; i < std::size(kRepForms); ++i) {
        t.repForms[i] = {kRepForms[i].opcode, kRepForms[i].prefix,
                         builder.parse(kRepForms[i].entry)};
    }
    // Opcodes whose entry selects a table rather than describing an instruction.
    constexpr std::uint16_t kGroupMarker = 1 << kModRMKindShift;
    // Each of these gets an empty form whose only content is ModRM class 1: it calls for a ModRM
    // byte but carries no name or operands, and the real forms are in t.groups.
    for (int op : {0xF6, 0xF7, 0xD8, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF}) {
        t.oneByte[op] = TOpForm{};
        t.oneByte[op].flags = kGroupMarker;
    }
    // A0..A3 and 8E get kGroupFlag although their names contain no '|', so flagsFor alone would
    // not set it.
    t.oneByte[0xA0].flags |= kGroupFlag;
    t.oneByte[0xA1].flags |= kGroupFlag;
    t.oneByte[0xA2].flags |= kGroupFlag;
    t.oneByte[0xA3].flags |= kGroupFlag;
    t.oneByte[0x8E].flags |= kGroupFlag;
    // Assigned rather than ORed: group, ModRM class 5 (an 8-byte operand, as Qm has) and a 1-byte
    // immediate for the suffix byte; the writes bit from parsing "3dnow;Pm,Qm" is not kept.
    t.twoByte[0x0F].flags = kGroupFlag | (5 << kModRMKindShift) | (1 << kImmShift);
    t.twoByte[0x0F].attrs |= kChosenName; // the suffix byte names it
    // Row g and ModRM.reg r pick the operands, while every member shares the group's full mnemonic
    // text.
    for (int g = 0; g < 10; ++g) {
        const char* mnemonic = kGroups[g].mnemonic;
        for (int r = 0; r < 8; ++r) {
            t.groups[g].memory[r] = groupForm(builder, mnemonic, kGroups[g].memory[r]);
            t.groups[g].registers[r] = groupForm(builder, mnemonic, kGroups[g].registers[r]);
        }
    }
    buildExtensions(builder, t);
    // Forms outside the opcode maps; built last, so their names are appended after all table
    // names.
    t.movsxd = builder.parse("movsxd;Gv,Ed");
    t.vex = builder.parse("vex;Vo,Wo");
    t.vexImm = builder.parse("vex;Vo,Wo,Ib");
}

} // namespace

// True for kinds encoded by ModRM.rm, register or memory, including the mask kinds Km and Kk. STi
// is left out here though usesModRM counts it, so it never sets the ModRM size class.
bool isRmOperand(TOperand op) {
    switch (op) {
    case TOperand::Eb:
    case TOperand::Ew:
    case TOperand::Ed:
    case TOperand::Ev:
    case TOperand::Ey:
    case TOperand::Eq:
    case TOperand::Et:
    case TOperand::Eo:
    case TOperand::M:
    case TOperand::Mp:
    case TOperand::Qq:
    case TOperand::Qm:
    case TOperand::Nq:
    case TOperand::Wo:
    case TOperand::Ws:
    case TOperand::Uo:
    case TOperand::Ebd:
    case TOperand::Ewd:
    case TOperand::Wb:
    case TOperand::Ww:
    case TOperand::Wd:
    case TOperand::Wq:
    case TOperand::Wh:
    case TOperand::Wf:
    case TOperand::We:
    case TOperand::Wy:
    case TOperand::Km:
    case TOperand::Kk:
        return true;
    default:
        return false;
    }
}

// Collapses the prefix state to one bit of the pfx mask; F2 and F3 outrank 66, so 66 with F3
// counts as F3.
std::uint8_t mandatoryPrefixOf(const TInstruction& ins) {
    if (ins.repPrefix) {
        return ins.repPrefix == 0xF2 ? kPrefixF2 : kPrefixF3;
    }
    return ins.opSize16 ? kPrefix66 : kPrefixNone;
}

namespace {

// Each criterion whose field is negative is skipped. mod 3 needs a register form, other values a
// memory form; reg and rm compare the raw ModRM bits without REX extensions; W is bit 3 of
// ins.rex. The prefix test ANDs the form's mask with the single bit from mandatoryPrefixOf, and an
// "o64" form is rejected outside 64-bit mode.
bool matches(const TExtensionForm& e, const TInstruction& ins) {
    const bool w = (ins.rex & 8) != 0;
    const bool vex = ins.vex != 0;
    return (e.mod < 0 || (e.mod == 3) == !ins.memoryForm) &&
           (e.reg < 0 || e.reg == ((ins.modRM >> 3) & 7)) &&
           (e.rm < 0 || e.rm == (ins.modRM & 7)) && (e.w < 0 || e.w == w) &&
           (e.vex < 0 || e.vex == vex) && (e.form.prefixes & mandatoryPrefixOf(ins)) &&
           !((e.form.attrs & kOnly64) && ins.mode != TCpuMode::Bits64);
}

// Bytes of a vector register or of a whole vector in memory: 32 under VEX.L.
unsigned vectorBytes(const TInstruction& ins) {
    return ins.vex && ins.vexLong ? 32 : 16;
}

} // namespace

// Scans the forms stored for this map and the opcode's low byte (0x0F10 with map 1 looks at slot
// 0x10) and returns the first that matches, or nullptr. The pointer refers into the static tables
// and stays valid for the program's lifetime.
const TOpForm* extensionForm(std::uint8_t map, const TInstruction& ins) {
    const TOpTables& t = opTables();
    const std::uint8_t op = static_cast<std::uint8_t>(ins.opcode);
    for (int i = t.extensionStart[map][op]; i < t.extensionStart[map][op + 1]; ++i) {
        if (matches(t.extensions[i], ins)) {
            return &t.extensions[i].form;
        }
    }
    return nullptr;
}

// True when the slot holds at least one extension form that a non-VEX encoding can match.
bool hasPlainExtensionForms(std::uint8_t map, std::uint8_t opcode) {
    return opTables().plainExtensions[map][opcode];
}

// Size in bytes from the kind and the decoded prefixes; 0 means no fixed size, as for M, CL, DX,
// One, ST0, STi, Cd, Dd and the mask kinds other than Km.
unsigned operandBytes(TOperand op, const TInstruction& ins) {
    // Any 66, F2 or F3 prefix moves the MMX-class kinds Pq, Qq and Nq to vector size.
    const bool xmmClass = ins.opSize16 || ins.repPrefix;
    const bool wide = ins.operandSize == 8;
    switch (op) {
    case TOperand::Eb:
    case TOperand::Gb:
    case TOperand::AL:
    case TOperand::Zb:
    case TOperand::Ob:
    case TOperand::Wb:
    case TOperand::Ib:
    case TOperand::Ibs:
    case TOperand::Jb:
        return 1;
    case TOperand::Ew:
    case TOperand::Gw:
    case TOperand::Sw:
    case TOperand::AX:
    case TOperand::Ww:
    case TOperand::Iw:
        return 2;
    case TOperand::Ebd:
        return ins.memoryForm ? 1 : 4;
    case TOperand::Ewd:
        return ins.memoryForm ? 2 : 4;
    case TOperand::Ed:
    case TOperand::Gd:
    case TOperand::Wd:
        return 4;
    case TOperand::Ev:
    case TOperand::Gv:
    case TOperand::Zv:
    case TOperand::rAX:
    case TOperand::Ov:
    case TOperand::Iv:
        return ins.operandSize;
    case TOperand::Iz:
        // Iz never exceeds 4: operandSize 8 gives 4, operandSize 2 gives 2.
        return ins.operandSize == 2 ? 2 : 4;
    case TOperand::Jz:
        // Jz is 2 bytes only with a 66 prefix and no REX.W; REX.W keeps it at 4.
        return ins.opSize16 && !(ins.rex & 8) ? 2 : 4;
    case TOperand::Ap:
        // A far pointer is offset plus 2-byte selector: 2 + 2 = 4 at 16-bit size, 4 + 2 = 6
        // otherwise.
        return ins.operandSize == 2 ? 4 : 6;
    case TOperand::Mp:
        // Offset plus selector: at the default operandSize 4 this is 6.
        return ins.operandSize + 2u;
    case TOperand::Ey:
    case TOperand::Gy:
    case TOperand::By:
    case TOperand::Wy:
        return wide ? 8 : 4;
    case TOperand::Eq:
    case TOperand::Pm:
    case TOperand::Qm:
    case TOperand::Wq:
        return 8;
    case TOperand::Et:
        return 10;
    case TOperand::Eo:
    case TOperand::X0:
    case TOperand::Vh:
    case TOperand::Hh:
        return 16;
    case TOperand::Vo:
    case TOperand::Wo:
    case TOperand::Uo:
    case TOperand::Hx:
    case TOperand::Lx:
        return vectorBytes(ins);
    case TOperand::Wh:
        return vectorBytes(ins) / 2;
    case TOperand::Wf:
        return vectorBytes(ins) / 4;
    case TOperand::We:
        return vectorBytes(ins) / 8;
    case TOperand::Pq:
    case TOperand::Qq:
    case TOperand::Nq:
        // paddq with 66 gives 16, or 32 with VEX.L; without a prefix it is 8.
        return xmmClass ? vectorBytes(ins) : 8;
    case TOperand::Ws:
        // With F3, "addPS" reads a 4-byte scalar, with F2 an 8-byte one; otherwise the whole
        // vector.
        return ins.repPrefix == 0xF3 ? 4 : ins.repPrefix == 0xF2 ? 8 : vectorBytes(ins);
    case TOperand::Km:
        // kmovw, kmovq, kmovb, kmovd by the 66 prefix and W
        return ins.opSize16 ? (wide ? 4 : 1) : (wide ? 8 : 2);
    default:
        return 0;
    }
}

// C++ makes the static's initialisation thread-safe, and if buildTables throws the static stays
// unset and the next call tries again.
const TOpTables& opTables() {
    static const TOpTables tables = [] {
        TOpTables t;
        buildTables(t);
        return t;
    }();
    return tables;
}

// Linear scan; prefix is the raw 0xF2 or 0xF3 byte. nullptr when the opcode has no form for that
// prefix.
const TOpForm* repPrefixForm(std::uint8_t opcode, std::uint8_t prefix) {
    for (const TRepForm& rep : opTables().repForms) {
        if (rep.opcode == opcode && rep.prefix == prefix) {
            return &rep.form;
        }
    }
    return nullptr;
}

// F6 gives 0, F7 1, D8..DF 2..9; -1 for everything else, including every two-byte opcode (0x0F00
// and above).
int groupIndex(std::uint16_t opcode) {
    if (opcode == 0xF6 || opcode == 0xF7) {
        return opcode - 0xF6;
    }
    if (opcode >= 0xD8 && opcode <= 0xDF) {
        return 2 + opcode - 0xD8;
    }
    return -1;
}

// Linear search; an unknown suffix gives an empty view.
std::string_view threeDNowName(std::uint8_t suffix) {
    for (const ThreeDNow& entry : kThreeDNow) {
        if (entry.suffix == suffix) {
            return entry.name;
        }
    }
    return {};
}
