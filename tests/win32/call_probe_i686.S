/* uint32_t morvel_call_probe(void *fn, const uint32_t *args, int32_t nargs,
 *                            int32_t misalign, int32_t *stack_delta)
 *
 * Calls fn with nargs 32-bit arguments pushed right to left, with the stack
 * pointer at the call instruction equal to misalign modulo 16 (0, 4, 8 or 12),
 * and stores how far the stack pointer moved over the call: 0 when the callee
 * left its arguments to the caller (cdecl), 4 * nargs when it removed them
 * (stdcall). Returns the callee's result. */
        .text
        .globl  _morvel_call_probe
        .def    _morvel_call_probe; .scl 2; .type 32; .endef
_morvel_call_probe:
        pushl   %ebp
        movl    %esp, %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        movl    12(%ebp), %esi          /* args */
        movl    16(%ebp), %ecx          /* nargs */
        movl    20(%ebp), %edx          /* misalign */
        andl    $-16, %esp
        subl    $64, %esp
        leal    (%edx,%ecx,4), %ebx     /* after the pushes esp must be misalign mod 16 */
        andl    $15, %ebx
        addl    %ebx, %esp
        movl    %ecx, %ebx
1:      testl   %ebx, %ebx
        jz      2f
        decl    %ebx
        pushl   (%esi,%ebx,4)
        jmp     1b
2:      movl    %esp, %edi              /* callee-saved in both conventions */
        movl    8(%ebp), %eax
        call    *%eax
        movl    %esp, %ecx
        subl    %edi, %ecx
        movl    24(%ebp), %edx
        movl    %ecx, (%edx)
        leal    -12(%ebp), %esp
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        ret
